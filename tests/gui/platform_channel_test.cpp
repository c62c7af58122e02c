/*
 * Tests a one-way channel whose receiver either polls with try_receive or waits with receive_for,
 * and gets back NothingYet, the next value, or Closed. Values arrive in the order they were sent.
 * The channel closes when its sender is dropped or overwritten, but only after every queued value
 * has been read. A value sent after the receiver is gone is thrown away.
 */
#include "gui/platform/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor_support.hpp"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// These helpers tell apart the two empty results of a Polled variant; the third case is a value.
template <class T>
bool nothing_yet(const Polled<T>& polled) { return std::holds_alternative<NothingYet>(polled); }
template <class T>
bool closed(const Polled<T>& polled) { return std::holds_alternative<Closed>(polled); }

TEST(Channel, NothingYetThenValuesInOrderThenClosedOnceTheSenderIsGone) {
  auto [sender, receiver] = make_channel<std::string>();
  EXPECT_TRUE(nothing_yet(receiver.try_receive()));

  sender.send("first");
  sender.send("second");
  // Two values are queued, but each poll returns only one, the oldest first.
  auto polled = receiver.try_receive();
  ASSERT_TRUE(std::holds_alternative<std::string>(polled));
  EXPECT_EQ(std::get<std::string>(polled), "first");

  // Values sent before the sender went away are still delivered.
  { auto gone = std::move(sender); }
  // The sender is already gone, yet the queued value still comes out; Closed follows only once the
  // queue is empty, and repeats on every later poll.
  polled = receiver.try_receive();
  ASSERT_TRUE(std::holds_alternative<std::string>(polled));
  EXPECT_EQ(std::get<std::string>(polled), "second");
  EXPECT_TRUE(closed(receiver.try_receive()));
  EXPECT_TRUE(closed(receiver.try_receive()));
}

TEST(Channel, ASenderDroppedWithoutSendingClosesTheChannel) {
  auto [sender, receiver] = make_channel<int>();
  { auto worker_died = std::move(sender); }
  EXPECT_TRUE(closed(receiver.try_receive()));
}

TEST(Channel, MoveAssigningOverASenderClosesItsChannel) {
  auto [first, first_receiver] = make_channel<int>();
  auto [second, second_receiver] = make_channel<int>();
  // Assigning over first drops its old sender end, which closes first_receiver; first now feeds
  // second_receiver.
  first = std::move(second);
  EXPECT_TRUE(closed(first_receiver.try_receive()));
  first.send(7);
  EXPECT_EQ(std::get<int>(second_receiver.try_receive()), 7);
}

TEST(Channel, AReceiverWithNoSenderIsClosed) {
  Receiver<int> receiver;
  EXPECT_TRUE(closed(receiver.try_receive()));
  EXPECT_TRUE(closed(receiver.receive_for(0ms)));
}

TEST(Channel, SendingAfterTheReceiverIsGoneIsIgnoredAndFreesTheValue) {
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  // The receiver drops with this value still queued, and the next send is discarded; a use count
  // of one shows the channel holds neither copy.
  sender.send(value);
  { auto gone = std::move(receiver); }
  sender.send(value);
  // Only our own reference is left: the channel keeps nothing nobody can read.
  EXPECT_EQ(value.use_count(), 1);
}

TEST(Channel, ReceiveForGivesUpAfterItsTimeout) {
  auto [sender, receiver] = make_channel<int>();
  // The sender is still alive, so the timeout yields NothingYet, not Closed.
  EXPECT_TRUE(nothing_yet(receiver.receive_for(10ms)));
}

TEST(Channel, CarriesAValueFromAWorkerThread) {
  auto [sender, receiver] = make_channel<std::vector<int>>();
  std::thread worker([sender = std::move(sender)] { sender.send({1, 2, 3}); });
  auto polled = receiver.receive_for(patience);
  worker.join();
  ASSERT_TRUE(std::holds_alternative<std::vector<int>>(polled));
  EXPECT_EQ(std::get<std::vector<int>>(polled), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(closed(receiver.receive_for(patience)));
}

TEST(Channel, AWaitingReceiverWakesWhenTheSenderDies) {
  auto [sender, receiver] = make_channel<int>();
  // The worker never sends; its lambda owns the sender, so the sender dies with the lambda and
  // wakes the waiting receiver with Closed.
  std::thread worker([sender = std::move(sender)] { std::this_thread::sleep_for(20ms); });
  EXPECT_TRUE(closed(receiver.receive_for(patience)));
  worker.join();
}

}  // namespace
}  // namespace corvane::platform
