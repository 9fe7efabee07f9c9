// Tests of the player facade.
#include "orvello/orvello/Orvello.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/msequencer/MSequencer.h"

namespace orvello {
namespace {

TEST(Orvello, PassesTheCompilersNotificationsOnAsNewRecords) {
  auto player = NewOrvello();
  std::vector<std::string> seen;
  for (const char* type : {"compileComplete", "complete", "buffering"}) {
    player->AddEventListener(type, [&seen](const MMLEvent& e) {
      seen.push_back(e.Type + ":" + std::to_string(e.Progress) + ":" +
                     std::to_string(e.GlobalTick) + ":" + std::to_string(e.Id));
    });
  }
  // The 5 and 6 must not come through: the listener sees 0 for both GlobalTick and Id, and just
  // the progress of 80 is carried over.
  player->mml->dispatcher->DispatchEvent(NewMMLEventWithOptions("buffering", true, true, 5, 6, 80));
  // Here the 9 is dropped as well; complete arrives with progress 0.
  player->mml->dispatcher->DispatchEvent(NewMMLEventWithOptions("complete", true, true, 5, 6, 9));
  player->mml->dispatcher->DispatchEvent(NewMMLEvent("compileComplete"));
  // The order is that of dispatch, not of registration, and comparing the whole list makes a
  // doubled notification fail.
  EXPECT_EQ(seen, (std::vector<std::string>{"buffering:80:0:0", "complete:0:0:0",
                                            "compileComplete:0:0:0"}));
}

TEST(Orvello, SequencerBufferingReachesTheFacade) {
  auto player = NewOrvello();
  std::vector<std::int64_t> progress;
  player->AddEventListener("buffering", [&](const MMLEvent& e) { progress.push_back(e.Progress); });
  // Sent from the sequencer, not from the compiler's dispatcher as above. Exactly one 60 must
  // arrive.
  player->mml->sequencer->DispatchEvent(NewMMLEventWithOptions("buffering", false, false, 0, 0, 60));
  EXPECT_EQ(progress, (std::vector<std::int64_t>{60}));
}

TEST(Orvello, ForwardsToTheCompiler) {
  auto player = NewOrvello();
  // An unsupported command, so that a warning exists; without it the first comparison could hold
  // between two empty texts.
  player->Play("k");
  EXPECT_EQ(player->Warnings(), player->mml->Warnings());
  EXPECT_FALSE(player->Warnings().empty());
  EXPECT_EQ(player->TotalMSec(), player->mml->TotalMSec());
  player->Stop();
  EXPECT_EQ(player->mml->sequencer->status, MSequencer::State::Stopped);
  EXPECT_FALSE(Orvello::OutputActive());
}

}  // namespace
}  // namespace orvello
