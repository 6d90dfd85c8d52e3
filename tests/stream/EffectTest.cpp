/*
 * Checks the life cycle, colour lookup and JSON form of an effect whose colours are set by hand.
 * The tests drive one object directly, with no mixer, so colours are asked for while it is
 * disabled.
 */
#include "client/stream/ManualEffect.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huestream {
namespace {

TEST(EffectTest, ANewEffectIsDisabledAndFinishingEndsIt) {
  ManualEffect effect("X", 2);
  EXPECT_FALSE(effect.IsEnabled());
  EXPECT_FALSE(effect.IsFinished());
  effect.Enable();
  EXPECT_TRUE(effect.IsEnabled());
  effect.Finish();
  EXPECT_FALSE(effect.IsEnabled());
  EXPECT_TRUE(effect.IsFinished());
  // Disabling also clears the finished mark, so a finished effect returns to its initial state.
  effect.Disable();
  EXPECT_FALSE(effect.IsFinished());
}

TEST(EffectTest, AManualEffectGivesTheLastColourSetForALight) {
  ManualEffect effect("SetColorManual", 0);
  const auto light = std::make_shared<Light>("5", Location());
  const Color unset = effect.GetColor(light);
  EXPECT_EQ(unset.GetR() + unset.GetG() + unset.GetB() + unset.GetAlpha(), 0.0);

  effect.SetColor("5", Color(0.1, 0.2, 0.3, 0.4));
  // A second colour for the same light replaces the first, alpha included.
  effect.SetColor("5", Color(0.5, 0.6, 0.7, 0.8));
  effect.SetColor("6", Color(1, 1, 1));
  const Color set = effect.GetColor(light);
  EXPECT_DOUBLE_EQ(set.GetR(), 0.5);
  EXPECT_DOUBLE_EQ(set.GetB(), 0.7);
  EXPECT_DOUBLE_EQ(set.GetAlpha(), 0.8);
  EXPECT_DOUBLE_EQ(effect.GetColor(nullptr).GetAlpha(), 0.0);
}

TEST(EffectTest, OnlyTheNameIsWritten) {
  ManualEffect effect("X", 7);
  effect.SetColor("1", Color(1, 1, 1));
  effect.Enable();
  EXPECT_EQ(json::Write(json::Parse(effect.Serialize()), false), R"({"type":"huestream.ManualEffect","Name":"X"})");

  ManualEffect read("Y", 3);
  // Layer 7, the colour and the enabled state are not in the text, so the reader keeps its own
  // layer 3 and stays disabled.
  read.Deserialize(effect.Serialize());
  EXPECT_EQ(read.GetName(), "X");
  EXPECT_EQ(read.GetLayer(), 3u);
  EXPECT_FALSE(read.IsEnabled());
}

}  // namespace
}  // namespace huestream
