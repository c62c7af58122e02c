#include "gui/platform/draw_record.hpp"

#include <imgui.h>

#include <cstring>

namespace corvane::platform {

namespace {

template <typename T>
void append(std::vector<std::byte>& out, const T* data, std::size_t count) {
  // Grown and copied into rather than inserted: GCC 12 warns of the insert,
  // wrongly, when it is inlined.
  const std::size_t at = out.size();
  out.resize(at + count * sizeof(T));
  std::memcpy(out.data() + at, data, count * sizeof(T));
}

template <typename T>
void append(std::vector<std::byte>& out, const T& value) {
  append(out, &value, 1);
}

// The command's fields one by one: the struct has padding, whose bytes are
// not the same from frame to frame.
void append_command(std::vector<std::byte>& out, const ImDrawCmd& command) {
  append(out, command.ClipRect);
  append(out, command.TextureId);
  append(out, command.VtxOffset);
  append(out, command.IdxOffset);
  append(out, command.ElemCount);
  append(out, command.UserCallback);
  append(out, command.UserCallbackData);
}

void append_draw_data(std::vector<std::byte>& out, const ImDrawData& data, const ImVec4& background) {
  append(out, background);
  append(out, data.DisplayPos);
  append(out, data.DisplaySize);
  append(out, data.FramebufferScale);
  append(out, data.CmdListsCount);
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    append(out, list.VtxBuffer.Size);
    append(out, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size));
    append(out, list.IdxBuffer.Size);
    append(out, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size));
    append(out, list.CmdBuffer.Size);
    for (const ImDrawCmd& command : list.CmdBuffer) append_command(out, command);
  }
}

}  // namespace

bool DrawRecord::changed(const ImDrawData& data, const ImVec4& background) {
  next_.clear();
  append_draw_data(next_, data, background);
  const bool same = next_.size() == last_.size() && std::memcmp(next_.data(), last_.data(), next_.size()) == 0;
  std::swap(last_, next_);
  return !same;
}

}  // namespace corvane::platform
