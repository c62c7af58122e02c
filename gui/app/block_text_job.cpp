/*
 * Builds the rich-text layout job for the block-text field. The base format is set first, then one
 * section is added for each non-empty span that text::analyze finds. Tag spans get a small faint
 * monospace format. Other spans take the span's own style, and placeholders additionally get
 * accent colouring.
 */
#include "gui/app/block_text_job.hpp"

#include <string>

#include "core/text.hpp"
#include "gui/inline_edit.hpp"
#include "gui/platform/fonts.hpp"

namespace corvane::app {

namespace {

// Tag size as a fraction of the body size; a 12 pt body gives 9.36 pt tags.
constexpr float tag_scale = 0.78f;
// The placeholder ground is the accent faded to a tenth of its opacity.
constexpr double placeholder_ground = 0.1;  // of the accent's opacity

// Copies the colour channel by channel into the inline-edit colour type.
inline_edit::Rgba editing_rgba(Rgba c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

rich_text::Job block_text_job(std::string_view text, float wrap_width, double block_size_pt, float body_size,
                              const Palette& palette) {
  rich_text::Job job;
  job.text = std::string(text);
  job.wrap_width = wrap_width;
  job.base.family = std::string(platform::proportional);
  job.base.size = body_size;
  job.base.colour = palette.text;

  for (const SourceSpan& span : text::analyze(text)) {
    // Empty or inverted spans are skipped so that no zero-length section is added.
    if (span.end <= span.start) continue;
    rich_text::Format format;
    if (span.kind == SourceSpan::Tag) {
      format.family = std::string(platform::monospace);
      format.size = body_size * tag_scale;
      format.colour = palette.faint_text;
    } else {
      // Sizes in the span's style are taken relative to the block size and shown at the body size.
      // Placeholders then override only the colour and background, keeping the family and size of
      // their style.
      format = rich_text::from_text_format(
          inline_edit::text_format(span.style, editing_rgba(palette.text), block_size_pt, body_size));
      if (span.kind == SourceSpan::Placeholder) {
        format.colour = palette.accent;
        format.background = theme::faded(palette.accent, placeholder_ground);
      }
    }
    job.sections.push_back({span.start, span.end, std::move(format)});
  }
  return job;
}

}  // namespace corvane::app
