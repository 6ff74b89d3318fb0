/*
 * Tests the HUD through a whole GameView, in both directions. On the way out, a test changes the
 * room's items or the frame, ticks, and reads back positions, texts and frame names by HudElement.
 * On the way in, pointer events go through the view and end up in the HudInputState as actions, a
 * direction or a look vector. Time is the frame's nowMs, which tick advances and the tests
 * sometimes move themselves; LookGlide and the frame rate colours are tested directly.
 */
#include "room_test_support.hpp"

#include "host/resource_table.hpp"
#include "render/game_view.hpp"
#include "render/hud.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <set>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;
using state::InputAction;

namespace {

FetchedImage fromResources(const std::string& source) {
  return {host::ResourceTable::embedded().read(source), "image/webp"};
}

struct HudFixture : ::testing::Test {
  TestRoom t;
  world::Campaign campaign;
  // The HUD writes into the input state until it goes, so the state outlives the view.
  state::HudInputState input;
  std::map<std::string, bool> freeCharacters;
  GameView view{campaign, fromResources};
  ViewFrame frame;
  // Plays the part of the keyboard: actionPressed looks here on every call, so a test can change
  // the set without touching the frame.
  std::set<InputAction> pressed;

  void SetUp() override {
    t.floor({0, 0, -12, 64, 64, 12});
    t.quib({16, 16, 0});
    t.add(makeItem("dorl", world::ItemType::dorl, {40, 40, 0, 12, 12, 20}));
    t.gameState.characterRooms.dorl = t.room;
    frame.spriteOption = {"Debug", false};
    frame.screenSize = {256, 192};
    frame.upscale = 2;
    frame.showHud = true;
    frame.hudInput = &input;
    frame.freeCharacters = &freeCharacters;
    frame.actionPressed = [this](InputAction a) { return pressed.contains(a); };
  }
  // Valid only after a tick with showHud set. A change of the HUD's options replaces the Hud, so
  // fetch it afresh rather than keep a reference across such a change.
  Hud& hud() { return *view.hud(); }
  // The clock moves before the view ticks, so pointer events sent afterwards carry the time of the
  // frame just shown.
  void tick(double ms = 16) {
    frame.nowMs += ms;
    frame.deltaMS = ms;
    frame.frameMs = ms;
    view.tick(t.gameState, frame);
  }
  world::Item& item(const char* id) { return t.room->items.at(id); }
  world::QuibState& quib() { return *item("quib").stateIf<world::QuibState>(); }
  world::DorlState& dorl() { return *item("dorl").stateIf<world::DorlState>(); }
  // The window position where the picture shows a game pixel.
  world::Xy window(world::Xy game) const {
    const double u = frame.upscale;
    if (frame.rotate90) {
      return {(frame.screenSize.y - game.y) * u, game.x * u};
    }
    return {game.x * u, game.y * u};
  }
  // Events are stamped with frame.nowMs, so two of them without a tick between share one time
  // unless the test moves the clock. Id 0 with mouse set is the mouse; the touches use other ids.
  void pointer(HudPointerPhase phase, world::Xy game, std::int64_t id = 1, bool mouse = false) {
    view.pointer({phase, id, mouse, window(game), frame.nowMs});
  }
};

using E = HudElement;

struct LayoutCase {
  double w, h;
  bool controls;
  std::vector<std::pair<E, world::Xy>> at;
};

TEST_F(HudFixture, PlacesEveryElementAsTheLayoutTableSays) {
  // Without on-screen controls the status elements keep their distance from the centre line: the
  // portraits are 56 to either side, at 72 and 184 for a width of 256, and Quib's at 264 for 640.
  // The corner buttons keep to the edges, so the map button is 24 from the right in both. With
  // controls the portraits move to the sides; at a width of 321 the centre is 160 and the offset
  // 160.5 - 24 = 136.5, hence 23.5 and 296.5.
  const std::vector<LayoutCase> cases{
      {256,
       192,
       false,
       {{E::quibPortrait, {72, 168}},
        {E::dorlPortrait, {184, 168}},
        {E::quibLives, {104, 192}},
        {E::dorlLives, {152, 192}},
        {E::quibShield, {48, 192}},
        {E::dorlShield, {208, 192}},
        {E::quibAbility, {48, 168}},
        {E::dorlAbility, {208, 168}},
        {E::doughnuts, {16, 160}},
        {E::hooter, {16, 184}},
        {E::bag, {240, 184}},
        {E::menuButton, {24, 24}},
        {E::rotateAnticlockwiseButton, {56, 24}},
        {E::mapButton, {232, 24}},
        {E::rotateClockwiseButton, {200, 24}}}},
      {640,
       512,
       false,
       {{E::quibPortrait, {264, 488}},
        {E::dorlLives, {344, 512}},
        {E::dorlShield, {400, 512}},
        {E::quibAbility, {240, 488}},
        {E::doughnuts, {208, 480}},
        {E::bag, {432, 504}},
        {E::mapButton, {616, 24}},
        {E::rotateClockwiseButton, {584, 24}}}},
      {256,
       192,
       true,
       {{E::quibPortrait, {24, 55}},
        {E::dorlPortrait, {232, 55}},
        {E::quibLives, {24, 93}},
        {E::dorlLives, {232, 93}},
        {E::quibShield, {104, 192}},
        {E::dorlShield, {152, 192}},
        {E::quibAbility, {80, 192}},
        {E::dorlAbility, {176, 192}},
        {E::joystick, {42, 156}},
        {E::buttonNest, {212, 172}},
        {E::jumpButton, {212, 187}},
        {E::carryButton, {182, 172}},
        {E::carryAndJumpButton, {212, 157}},
        {E::fireButton, {242, 172}}}},
      {256,
       141,
       true,
       {{E::quibPortrait, {24, 34}},
        {E::quibLives, {24, 72}},
        {E::joystick, {42, 105}},
        {E::buttonNest, {212, 121}}}},
      // An odd width: the centre line is whole, half the width is not.
      {321,
       200,
       true,
       {{E::quibPortrait, {23.5, 58}},
        {E::dorlPortrait, {296.5, 58}},
        {E::quibShield, {103, 200}},
        {E::dorlShield, {217, 200}}}},
  };
  // Positions are in game pixels before the quarter turn, so one table has to hold for both.
  for (const bool turned : {false, true}) {
    for (const LayoutCase& c : cases) {
      frame.screenSize = {c.w, c.h};
      frame.onScreenControls = c.controls;
      frame.rotate90 = turned;
      tick();
      for (const auto& [element, at] : c.at) {
        EXPECT_EQ(hud().position(element), at)
            << c.w << "x" << c.h << " controls " << c.controls << " turned " << turned
            << " element " << static_cast<int>(element);
      }
    }
  }
}

TEST_F(HudFixture, ShowsFreeForACharacterThatReachedFreedom) {
  freeCharacters["quib"] = true;
  dorl().lives = 3;
  tick();
  EXPECT_EQ(hud().text(E::quibLives)->text(), "FREE");
  EXPECT_EQ(hud().text(E::dorlLives)->text(), "3");
  // The room pointer stays while the item goes, so the HUD must cope with a character it cannot
  // find; from here on dorl() has nothing to return.
  world::removeItemFromRoom(*t.room, "dorl");
  tick();
  EXPECT_EQ(hud().text(E::dorlLives)->text(), "0") << "no state, no lives";
}

TEST_F(HudFixture, AnEmptyShieldIsHiddenOnlyWithOnScreenControls) {
  tick();
  EXPECT_TRUE(hud().shown(E::quibShield));
  EXPECT_EQ(hud().text(E::quibShield)->text(), "0");
  frame.onScreenControls = true;
  tick();
  EXPECT_FALSE(hud().shown(E::quibShield));
  // The shield was collected 6000 ms of game time ago, which leaves 90 on the counter and brings
  // it back into view.
  quib().gameTime = 10000;
  quib().shieldCollectedAt = 4000;
  tick();
  EXPECT_TRUE(hud().shown(E::quibShield));
  EXPECT_EQ(hud().text(E::quibShield)->text(), "90");
}

TEST_F(HudFixture, ACounterFlashesWhenItsNumberChangesAndIsRemadeOnlyThen) {
  frame.spriteOption = {"Tessarel", false};
  dorl().bigJumps = 2;
  tick();
  // The reference may be kept over these ticks because no HUD option changes, so the same HudText
  // lives on.
  const HudText& jumps = *hud().text(E::dorlAbility);
  EXPECT_EQ(jumps.text(), "2");
  const int made = jumps.remakes();
  for (int i = 0; i < 5; ++i) {
    tick();
  }
  EXPECT_EQ(jumps.remakes(), made);
  EXPECT_FALSE(jumps.flashing());
  dorl().bigJumps = 1;
  tick(16);
  EXPECT_EQ(jumps.remakes(), made + 1);
  EXPECT_TRUE(jumps.flashing());
  // The flash is a tint laid over the text, and its own colour stays as it was. The tint still
  // shows 50 ms after the frame with the change and is gone at 100 ms.
  EXPECT_NE(jumps.colour(), *jumps.style().flashColour);
  EXPECT_EQ(jumps.tint, *jumps.style().flashColour);
  tick(50);
  EXPECT_TRUE(jumps.flashing());
  tick(50);
  EXPECT_FALSE(jumps.flashing());
  EXPECT_EQ(jumps.tint, jumps.colour());
}

TEST_F(HudFixture, TheFireButtonShowsTheHooterBeforeDoughnutsAndHidesWithNeither) {
  frame.onScreenControls = true;
  tick();
  EXPECT_FALSE(hud().shown(E::fireButton));
  quib().doughnuts = 3;
  tick();
  EXPECT_TRUE(hud().shown(E::fireButton));
  // frameShown joins the button's frame and the picture on it with a space, so the leading space
  // matches the picture and not the button's own name.
  EXPECT_NE(hud().frameShown(E::fireButton).find(" doughnuts"), std::string::npos);
  EXPECT_EQ(hud().text(E::fireButton)->text(), "3");
  quib().hasHooter = true;
  quib().doughnuts = world::infiniteCount;
  tick();
  EXPECT_NE(hud().frameShown(E::fireButton).find(" hooter"), std::string::npos);
  EXPECT_EQ(hud().text(E::fireButton)->text(), "∞");
  // Quib still has his hooter and doughnuts here: the button follows the character being played,
  // not what the other one holds.
  t.gameState.currentCharacterName = world::ItemType::dorl;
  tick();
  EXPECT_FALSE(hud().shown(E::fireButton)) << "Dorl fires nothing";
}

TEST_F(HudFixture, CarryButtonsNeedTheBag) {
  frame.onScreenControls = true;
  t.gameState.currentCharacterName = world::ItemType::dorl;
  tick();
  EXPECT_FALSE(hud().shown(E::carryButton));
  EXPECT_FALSE(hud().shown(E::carryAndJumpButton));
  // The bag alone decides: Dorl is the current character both before and after this line.
  dorl().hasBag = true;
  tick();
  EXPECT_TRUE(hud().shown(E::carryButton));
  EXPECT_TRUE(hud().shown(E::carryAndJumpButton));
  EXPECT_EQ(hud().text(E::carryAndJumpButton)->text(), "C+J");
}

TEST_F(HudFixture, ArcadeButtonsSetTheirActionsAndSinkWhilePressed) {
  frame.onScreenControls = true;
  dorl().hasBag = true;
  t.gameState.currentCharacterName = world::ItemType::dorl;
  tick();
  const world::Xy cj = hud().position(E::carryAndJumpButton);
  // A point 8 above position() lies on the button's face. One press sets both actions at once,
  // before any tick, while the sunken picture waits for the next frame.
  pointer(HudPointerPhase::press, {cj.x, cj.y - 8}, 4);
  EXPECT_TRUE(input[InputAction::carry]);
  EXPECT_TRUE(input[InputAction::jump]);
  tick();
  EXPECT_EQ(hud().frameShown(E::carryAndJumpButton), "button.pressed.action=carryAndJump");
  pointer(HudPointerPhase::move, {cj.x + 40, cj.y - 8}, 4); // sliding off lets go
  tick();
  EXPECT_FALSE(input[InputAction::carry]);
  EXPECT_FALSE(input[InputAction::jump]);
  EXPECT_EQ(hud().frameShown(E::carryAndJumpButton), "button.action=carryAndJump");
  // No finger is on the button now, so the sunken look must come from the actions being pressed,
  // whatever pressed them.
  pressed = {InputAction::carry, InputAction::jump}; // the keyboard presses them
  tick();
  EXPECT_EQ(hud().frameShown(E::carryAndJumpButton), "button.pressed.action=carryAndJump");
}

TEST_F(HudFixture, PressingTheJoystickCentreGivesNoDirection) {
  frame.onScreenControls = true;
  tick();
  // A zero offset has no direction to scale. The comparison is exact, so a NaN from dividing by
  // its length would fail it.
  pointer(HudPointerPhase::press, hud().position(E::joystick));
  EXPECT_EQ(input.directionVector, (world::Xyz{0, 0, 0}));
}

TEST_F(HudFixture, TheJoystickTurnsPointerOffsetsIntoWorldDirections) {
  struct Case {
    const char* what;
    world::Xy offset; // game pixels from the centre
    world::Xyz expected;
  };
  const double d = 1.4142135623730951;
  // Screen y grows downwards and 27.5 pixels count as 1. Up-right is (1, -1), of length d, and
  // points along world y; straight up lies midway between two axes and is split as d / 2 each. The
  // last case is 36 degrees above the horizontal, 9 from the diagonal: it snaps to the axis but
  // keeps its length, the root of 1 + (20 / 27.5)², about 1.2365.
  const std::vector<Case> cases{
      {"up-right is away", {27.5, -27.5}, {0, d, 0}},
      {"up-left is left", {-27.5, -27.5}, {d, 0, 0}},
      {"down-right is right", {27.5, 27.5}, {-d, 0, 0}},
      {"straight up is awayLeft", {0, -27.5}, {d / 2, d / 2, 0}},
      {"straight right is awayRight", {27.5, 0}, {-d / 2, d / 2, 0}},
      {"within 30 degrees snaps to the axis", {27.5, -20}, {0, 1.2366, 0}},
  };
  for (const bool turned : {false, true}) {
    frame.onScreenControls = true;
    frame.rotate90 = turned;
    // This tick gives the view the new turn before any pointer position is mapped with it.
    tick();
    const world::Xy centre = hud().position(E::joystick);
    for (const Case& c : cases) {
      // The press lands at half the offset, so the full value expected below can come only from
      // the move.
      pointer(HudPointerPhase::press, {centre.x + c.offset.x / 2, centre.y + c.offset.y / 2}, 7);
      pointer(HudPointerPhase::move, {centre.x + c.offset.x, centre.y + c.offset.y}, 7);
      EXPECT_NEAR(input.directionVector.x, c.expected.x, 1e-3) << c.what << " turned " << turned;
      EXPECT_NEAR(input.directionVector.y, c.expected.y, 1e-3) << c.what << " turned " << turned;
      // Letting go anywhere ends the push.
      pointer(HudPointerPhase::release, {0, 0}, 7);
      EXPECT_EQ(input.directionVector, (world::Xyz{0, 0, 0})) << c.what;
    }
  }
}

TEST_F(HudFixture, TheJoystickLabelsFollowTheDirectionMode) {
  frame.spriteOption = {"Tessarel", false};
  frame.onScreenControls = true;
  frame.inputDirectionMode = state::InputDirectionMode::fourWay;
  tick();
  // The world axes run diagonally on the screen, so four-way mode has only the diagonal arrows;
  // the upright ones exist only once eight-way is chosen.
  for (const char* arrow : {"↗", "↘", "↙", "↖"}) {
    EXPECT_NE(hud().joystickLabel(arrow), nullptr) << arrow;
  }
  for (const char* arrow : {"➡", "⬇", "⬅", "⬆"}) {
    EXPECT_EQ(hud().joystickLabel(arrow), nullptr) << arrow;
  }
  frame.inputDirectionMode = state::InputDirectionMode::eightWay;
  // World (-0.7071, 0.7071) is straight right on the screen, so the ➡ label should be lit and ↗
  // should not.
  frame.directionVector = {-0.7071, 0.7071, 0}; // awayRight
  tick();
  ASSERT_NE(hud().joystickLabel("➡"), nullptr);
  EXPECT_NE(hud().joystickLabel("➡")->colour(), hud().joystickLabel("↗")->colour());
}

TEST_F(HudFixture, SmallButtonsShowWhileTheMouseIsInUse) {
  tick();
  EXPECT_FALSE(hud().shown(E::menuButton)) << "the pointer starts idle";
  pointer(HudPointerPhase::move, {100, 100}, 0, true);
  tick(1000);
  EXPECT_TRUE(hud().shown(E::mapButton));
  // This brings the time since the mouse move to 1999 ms, the last moment the buttons show; one
  // more millisecond hides them.
  tick(999);
  EXPECT_TRUE(hud().shown(E::mapButton));
  tick(1);
  EXPECT_FALSE(hud().shown(E::mapButton)) << "idle 2000 ms after the last move";
  pointer(HudPointerPhase::move, {100, 100}, 0, true);
  frame.directionVector = {1, 0, 0};
  tick();
  EXPECT_FALSE(hud().shown(E::mapButton)) << "moving makes the pointer idle at once";
  frame.directionVector = {};
  // On-screen controls show the buttons without any mouse movement, but a pause still hides them.
  frame.onScreenControls = true;
  tick();
  EXPECT_TRUE(hud().shown(E::rotateClockwiseButton));
  frame.paused = true;
  tick();
  EXPECT_FALSE(hud().shown(E::rotateClockwiseButton));
}

TEST_F(HudFixture, AClickBetweenFramesStillReachesTheNextFrame) {
  frame.onScreenControls = true;
  tick();
  const world::Xy map = hud().position(E::mapButton);
  pointer(HudPointerPhase::press, {map.x, map.y - 8}, 0, true);
  // Press and release both come before a frame has seen the press, so the action is held until the
  // next tick clears it. Were it cleared at once, a quick click would be lost.
  pointer(HudPointerPhase::release, {map.x, map.y - 8}, 0, true);
  EXPECT_TRUE(input[InputAction::map]) << "the next snapshot sees the click";
  tick();
  EXPECT_FALSE(input[InputAction::map]);
  const world::Xy lives = hud().position(E::dorlLives);
  pointer(HudPointerPhase::press, {lives.x, lives.y - 5}, 2);
  tick();
  EXPECT_TRUE(input[InputAction::swopDorl]) << "held across frames";
  // A frame has already seen this press, so here the release clears the action straight away.
  pointer(HudPointerPhase::release, {lives.x, lives.y - 5}, 2);
  EXPECT_FALSE(input[InputAction::swopDorl]);
}

TEST_F(HudFixture, DraggingTheLookSurfaceMovesTheViewWithTheFinger) {
  frame.onScreenControls = true;
  tick();
  pointer(HudPointerPhase::press, {128, 60}, 3);
  frame.nowMs += 10;
  pointer(HudPointerPhase::move, {138, 55}, 3);
  // The look vector is the opposite of the finger's path, (10, -5), so the picture follows the
  // finger.
  EXPECT_EQ(input.lookVector, (world::Xy{-10, 5}));
  frame.rotate90 = true;
  // Cleared so that the result of the first drag cannot pass for that of the second.
  input.lookVector = {};
  tick();
  pointer(HudPointerPhase::press, {128, 60}, 3);
  frame.nowMs += 10;
  pointer(HudPointerPhase::move, {138, 55}, 3);
  EXPECT_EQ(input.lookVector, (world::Xy{-10, 5})) << "turned, in game pixels all the same";
}

TEST(LookGlide, GlidesOnAfterReleaseAndSlowsDownLinearly) {
  LookGlide glide;
  glide.press({0, 0}, 0);
  EXPECT_EQ(glide.move({-10, 0}, 10), (world::Xy{10, 0}));
  glide.move({-20, 0}, 20);
  // Each move covers 10 pixels in 10 ms, a speed of 1, and the speed kept is 0.7 of the old one
  // plus 0.3 of the new: 0.3 after the first move, 0.51 after the second.
  EXPECT_NEAR(glide.velocity().x, 0.7 * 0.3 + 0.3, 1e-12);
  glide.release();
  std::vector<double> steps;
  for (int i = 0; i < 200; ++i) {
    steps.push_back(glide.tick(10, 30 + 10 * i).x);
  }
  // The first 10 ms tick moves 0.51 x 10 = 5.1, and each later one 0.06 less. That reaches zero
  // after 85 ticks, so the loop stays in the straight stretch by ending at 80, and 200 ticks are
  // ample for the stop.
  EXPECT_NEAR(steps[0], 5.1, 1e-9);
  for (std::size_t i = 1; i < 80; ++i) {
    EXPECT_NEAR(steps[i - 1] - steps[i], 0.06, 1e-9) << i;
  }
  EXPECT_EQ(steps.back(), 0) << "it stops";
  EXPECT_EQ(glide.velocity(), (world::Xy{0, 0}));
}

TEST(LookGlide, AFingerThatRestsStopsTheGlide) {
  LookGlide glide;
  glide.press({0, 0}, 0);
  glide.move({-10, 0}, 10);
  glide.tick(16, 30);
  EXPECT_GT(glide.velocity().x, 0) << "40 ms have not passed";
  // The last move was at 10 ms, so 41 ms have passed and the finger counts as resting; the release
  // below then has no speed to glide on with.
  glide.tick(16, 51);
  EXPECT_EQ(glide.velocity(), (world::Xy{0, 0}));
  glide.release();
  EXPECT_EQ(glide.tick(16, 60), (world::Xy{0, 0}));
}

TEST(HudFps, ColoursByTheRateAgainstSixtyFrames) {
  struct Case {
    double fps;
    const char* colour;
  };
  // Neighbouring values sit on either side of a limit: 58.3 is still moss and 58.1 already
  // pastelBlue. 117 itself belongs to the lower band.
  for (const Case& c :
       {Case{120, "white"}, Case{117.1, "white"}, Case{117, "highlightBeige"},
        Case{100.3, "highlightBeige"}, Case{100.1, "moss"}, Case{60, "moss"}, Case{58.3, "moss"},
        Case{58.1, "pastelBlue"}, Case{55.3, "pastelBlue"}, Case{55.1, "metallicBlue"},
        Case{50, "metallicBlue"}, Case{40.3, "pink"}, Case{40.1, "midRed"}, Case{5, "midRed"}}) {
    EXPECT_EQ(hudFpsColour(c.fps, false), toHex(tessarelPalette().at(c.colour))) << c.fps;
  }
  EXPECT_EQ(hudFpsColour(60, true), toHex(tessarelPaletteDim().at("moss")));
}

TEST_F(HudFixture, TheFrameRateCounterWaitsForItsFirstReading) {
  tick();
  EXPECT_EQ(hud().element(E::fps), nullptr);
  frame.showFps = true;
  tick(20);
  ASSERT_NE(hud().text(E::fps), nullptr);
  EXPECT_EQ(hud().text(E::fps)->text(), "...");
  // Thirty more ticks make 600 ms, enough for a first reading; 20 ms a frame is 50 FPS.
  for (int i = 0; i < 30; ++i) {
    tick(20);
  }
  EXPECT_EQ(hud().text(E::fps)->text(), "50 FPS");
  EXPECT_EQ(hud().position(E::fps), (world::Xy{116, 8}));
  frame.showFps = false;
  tick();
  EXPECT_EQ(hud().element(E::fps), nullptr);
}

TEST_F(HudFixture, PortraitsStandAndGreyOutWhenTheirCharacterIsNotPlayed) {
  frame.spriteOption = {"Tessarel", false};
  tick();
  EXPECT_EQ(hud().frameShown(E::quibPortrait), standingFrameId(tessarelMeta(), "quib", 4));
  EXPECT_EQ(hud().frameShown(E::dorlPortrait),
            standingFrameId(tessarelMeta(), "dorl", 6) + ".deactivated");
  EXPECT_EQ(hud().frameShown(E::bag), "bag.deactivated");
  // Dorl is still not being played, so the bag's look depends on having it, while the portrait's
  // depends on who is current.
  dorl().hasBag = true;
  tick();
  EXPECT_EQ(hud().frameShown(E::bag), "bag");
}

TEST_F(HudFixture, TheHudIsRebuiltOnlyWhenItsOptionsChange) {
  tick();
  // Held weakly so that the test does not keep the old container alive; expired() below then
  // proves that the rebuild let go of it.
  std::weak_ptr<gfx::Container> first = view.hud()->output();
  frame.screenSize = {320, 200};
  tick();
  EXPECT_EQ(view.hud()->output(), first.lock());
  frame.inputDirectionMode = state::InputDirectionMode::analogue;
  tick();
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(view.hud()->output()->parent(), view.mainContainer().get());
  EXPECT_EQ(view.mainContainer()->children().back(), view.hud()->output()) << "above the room";
}

} // namespace

namespace {

TEST_F(HudFixture, DorlsCarriedItemIsDrawnWhileCarriedAndGoesWithIt) {
  dorl().hasBag = true;
  world::Item cube = makeItem("cube", world::ItemType::portableBlock, {0, 0, 0, 16, 16, 12});
  cube.configAs<world::StyleConfig>().style = "cube";
  dorl().carrying = world::ValuePtr<world::Item>(cube);
  tick();
  ASSERT_NE(hud().element(E::carried), nullptr);
  // This is the bag's column, 16 pixels above the bag's own position.
  EXPECT_EQ(hud().position(E::carried), (world::Xy{240, 168}));
  EXPECT_FALSE(hud().element(E::carried)->children().empty());
  dorl().carrying = nullptr;
  tick();
  EXPECT_EQ(hud().element(E::carried), nullptr);
  // With on-screen controls it sits in the carry button instead of the bag.
  t.gameState.currentCharacterName = world::ItemType::dorl;
  frame.onScreenControls = true;
  dorl().carrying = world::ValuePtr<world::Item>(cube);
  tick();
  // The frame name has no second part while something is carried: the item takes the place of the
  // bag picture, which returns once the hands are empty.
  EXPECT_EQ(hud().frameShown(E::carryButton), "button.action=carry");
  dorl().carrying = nullptr;
  tick();
  EXPECT_EQ(hud().frameShown(E::carryButton), "button.action=carry bag.deactivated");
}

} // namespace

namespace {

TEST_F(HudFixture, TheJumpButtonFlashesATeleporterWhileStandingOnAWorkingOne) {
  struct Case {
    const char* what;
    std::optional<std::string> activatedBy;
    bool switchedOn;
    bool flashes;
  };
  // A deque leaves its elements in place as it grows, which a vector would not, so pointers to
  // earlier rooms stay good.
  std::deque<TestRoom> rooms;
  for (const Case& c : {Case{"a plain teleporter", std::nullopt, false, true},
                        Case{"one that waits for the progress record", "lever", false, false},
                        Case{"one the progress record switched on", "lever", true, true}}) {
    TestRoom& room = rooms.emplace_back(); // the view keeps pointers into it
    room.floor({0, 0, -12, 64, 64, 12});
    world::Item tp = makeItem("tp", world::ItemType::teleporter, {16, 16, 0, 16, 16, 12});
    tp.stateAs<world::TeleporterState>().activatedOnStoreValue = c.activatedBy;
    room.add(std::move(tp));
    // Quib is put on top of the 12-high teleporter and told what he stands on, as nothing here
    // runs the physics that would find out.
    room.quib({18, 18, 12}).state.standingOnItemId = "tp";
    frame.onScreenControls = true;
    frame.progressFlag = [&](std::string_view) { return c.switchedOn; };
    // The view is ticked directly because tick() would show the fixture's own room.
    view.tick(room.gameState, frame);
    EXPECT_TRUE(hud().shown(E::jumpButton)) << c.what;
    const HudText* label = hud().text(E::jumpButton);
    // A missing label is the sign of the flash: the teleporter takes the place of the word on the
    // button.
    EXPECT_EQ(label == nullptr, c.flashes) << c.what;
    if (label) {
      EXPECT_EQ(label->text(), "JUMP") << c.what;
    }
  }
  tick(); // back to the fixture's room before these go
}

} // namespace
