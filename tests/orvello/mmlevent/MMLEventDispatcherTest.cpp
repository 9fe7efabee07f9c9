// Tests of the notification listener table.
#include "orvello/mmlevent/MMLEventDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvello {
namespace {

// A listener is chosen by its type string, so "complete" stays silent here. The value 60 is the
// last argument of the record, and both "buffering" listeners must see it, in the order they were
// added.
TEST(MMLEventDispatcher, CallsListenersOfTheTypeInOrderWithTheSameRecord) {
  auto d = NewMMLEventDispatcher();
  EXPECT_EQ(d->label, "");
  std::vector<std::string> calls;
  d->AddEventListener("buffering", [&](const MMLEvent& e) {
    calls.push_back("a" + std::to_string(e.Progress));
  });
  d->AddEventListener("complete", [&](const MMLEvent&) { calls.push_back("other"); });
  d->AddEventListener("buffering", [&](const MMLEvent& e) {
    calls.push_back("b" + std::to_string(e.Progress));
  });
  d->DispatchEvent(NewMMLEventWithOptions("buffering", false, false, 0, 0, 60));
  d->DispatchEvent(NewMMLEvent("compileComplete"));  // no listeners: nothing happens
  EXPECT_EQ(calls, (std::vector<std::string>{"a60", "b60"}));
}

TEST(MMLEventDispatcher, ListenerAddedDuringDispatchWaitsForTheNextOne) {
  MMLEventDispatcher d;
  int late = 0;
  int early = 0;
  d.AddEventListener("complete", [&](const MMLEvent&) {
    ++early;
    // Each run of the outer listener adds one more inner one. The second dispatch therefore calls
    // only the inner listener from the first round, leaving late at 1 and not 2.
    d.AddEventListener("complete", [&](const MMLEvent&) { ++late; });
  });
  d.DispatchEvent(NewMMLEvent("complete"));
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 0);
  d.DispatchEvent(NewMMLEvent("complete"));
  EXPECT_EQ(early, 2);
  EXPECT_EQ(late, 1);
}

// The short constructor must leave the flags false and the numbers zero.
TEST(MMLEvent, PlainNotificationHasNoOptions) {
  const MMLEvent e = NewMMLEvent("complete");
  EXPECT_EQ(e.Type, "complete");
  EXPECT_FALSE(e.Bubbles || e.Cancelable);
  EXPECT_EQ(e.GlobalTick, 0u);
  EXPECT_EQ(e.Id, 0);
  EXPECT_EQ(e.Progress, 0);
}

}  // namespace
}  // namespace orvello
