/*
 * Draws the heads-up display over a room and turns mouse and touch events into game input. Each
 * tick takes a snapshot of the frame, recolours and places the counters, portraits and buttons
 * from the game state, then ends short clicks and rewrites the action flags. Pointer events arrive
 * between ticks: they are converted to game pixels, tested against what the last tick laid out,
 * and recorded as holds on buttons, joystick or look drag. Both paths meet in the shared input
 * state, which the HUD writes and does not own. The public class forwards to one implementation
 * object and adds queries about what is displayed.
 */
#include "render/hud.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mechanics/playable_control.hpp"
#include "render/animation_timing.hpp"
#include "render/appearance_filters.hpp"
#include "render/colour_rules.hpp"
#include "render/sheet_textures.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vrw::render {

namespace {

using state::InputAction;
using world::ItemType;

// Game pixels around the joystick's centre that catch a press; steering divides by the same
// number, so a pointer on the rim gives an offset of length 1.
constexpr double touchRadius = 55;
// Without on-screen controls the small buttons stay up for this long after the last mouse event.
constexpr double pointerIdleMs = 2000;
constexpr double fpsSampleMs = 500;

// A sprite that changes its picture only when its frame or the sheet changes.
struct SpriteSlot {
  // The id and version record what the sprite currently displays. The id starts empty, so the
  // first real frame name is never mistaken for one already loaded.
  std::shared_ptr<gfx::Sprite> sprite = std::make_shared<gfx::Sprite>();
  std::string id;
  int version = -1;
  // When set, this replaces the anchor that comes with each frame, so pictures of different sizes
  // keep the same foot or centre.
  std::optional<gfx::Vec2> anchor;

  // Cheap to call every frame: the texture lookup is skipped while both name and version match.
  // The version has to be part of the test because a rebuilt sheet offers the same names with new
  // textures.
  void show(const SheetTextures& textures, const std::string& frameId, int sheetVersion) {
    if (frameId == id && sheetVersion == version) {
      return;
    }
    const FrameTexture f = textures.frame(frameId);
    sprite->texture = f.texture;
    sprite->anchor = anchor.value_or(f.anchor);
    sprite->flipX = f.flipX;
    id = frameId;
    version = sheetVersion;
  }
};

// The frame's deactivated variant when asked for and the sheet has it.
std::string variantOf(const SheetTextures& textures, const std::string& base, bool deactivated) {
  // A sheet without the variant falls back to the base frame, so callers need not know which
  // pictures have one.
  if (deactivated) {
    std::string v = base + ".deactivated";
    if (textures.hasFrame(v)) {
      return v;
    }
  }
  return base;
}

// A counter: an icon (a glyph or a sprite) above a number, its pivot at the number's foot.
struct Counter {
  // The node is the unit that gets positioned and hidden. Either the glyph or the icon is filled,
  // and the number stays null for counters that merely tell whether something is owned.
  std::shared_ptr<gfx::Container> node = std::make_shared<gfx::Container>();
  std::shared_ptr<HudText> glyph;
  std::optional<SpriteSlot> icon;
  std::shared_ptr<HudText> number;
};

// Infinity has to be caught first, since converting it to an integer is undefined. Other values
// round to the nearest whole number, halves away from zero: 2.4 gives "2" and 2.5 gives "3".
std::string countText(double n) {
  if (std::isinf(n)) {
    return "∞";
  }
  return std::to_string(static_cast<long long>(std::round(n)));
}

// A text's position is the middle of its foot, with one pixel left below. A text 24 wide and 16
// high at (24, 24) covers x from 12 to 36 and y from 7 to 23.
gfx::Rect textRect(const HudText& t) {
  const double w = t.width();
  const double h = t.height();
  return {t.position.x - w / 2, t.position.y - 1 - h, w, h};
}

// The left and top edges belong to the rectangle and the right and bottom ones do not, so a point
// on the border of two adjoining rectangles hits just one.
bool contains(const gfx::Rect& r, world::Xy p) {
  return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
}

// ---- what the game state says about each character

const world::QuibdorlState* joined(const world::GameState& gs) {
  const world::Item* j = world::playableItemOf(gs, ItemType::quibdorl);
  return j ? j->stateIf<world::QuibdorlState>() : nullptr;
}

// Looks for the character as an item of its own first, then as half of the joined one. Null means
// the character is in neither form, which the callers display as zero.
const world::CharacterRecord* recordOf(const world::GameState& gs, ItemType c) {
  if (const world::Item* item = world::playableItemOf(gs, c)) {
    return world::playableState(*item);
  }
  if (const world::QuibdorlState* j = joined(gs)) {
    // The two halves have different types, so one is cast to the common base to give both branches
    // of the conditional a single pointer type.
    return c == ItemType::quib ? static_cast<const world::CharacterRecord*>(&j->quib) : &j->dorl;
  }
  return nullptr;
}

// Unlike the lookup for the current character below, this answers whoever is being played, so the
// counters of the inactive character keep their values.
const world::QuibAbilities* quibOf(const world::GameState& gs) {
  if (const world::Item* item = world::playableItemOf(gs, ItemType::quib)) {
    return item->stateIf<world::QuibState>();
  }
  const world::QuibdorlState* j = joined(gs);
  return j ? &j->quib : nullptr;
}

const world::DorlAbilities* dorlOf(const world::GameState& gs) {
  if (const world::Item* item = world::playableItemOf(gs, ItemType::dorl)) {
    return item->stateIf<world::DorlState>();
  }
  const world::QuibdorlState* j = joined(gs);
  return j ? &j->dorl : nullptr;
}

// The abilities the current character can use.
const world::QuibAbilities* currentQuib(const world::GameState& gs) {
  // Null just when the other character is being played alone; in the joined form both this and its
  // counterpart can give abilities. The on-screen buttons use these, so they offer what the player
  // can do now.
  return gs.currentCharacterName == ItemType::dorl ? nullptr : quibOf(gs);
}
const world::DorlAbilities* currentDorl(const world::GameState& gs) {
  return gs.currentCharacterName == ItemType::quib ? nullptr : dorlOf(gs);
}

struct LabelSpec {
  const char* arrow;
  // Compared with the result of world::eightWayIndex to decide which arrow lights up.
  int direction;
  double x;
  double y;
  bool diagonalArrow; // the four that exist in every mode
};
// About 19.8, the distance from the centre of the diagonal arrows at (±14, ±14), so all eight
// arrows lie on one circle.
constexpr double r2 = 14 * std::numbers::sqrt2;
constexpr std::array<LabelSpec, 8> labelSpecs{{
    {"↗", 2, 14, -14, true},
    {"↘", 4, 14, 14, true},
    {"↙", 6, -14, 14, true},
    {"↖", 0, -14, -14, true},
    {"➡", 3, r2, 0, false},
    {"⬇", 5, 0, r2, false},
    {"⬅", 7, -r2, 0, false},
    {"⬆", 1, 0, -r2, false},
}};

// Something a pointer can hold down that sets actions while held.
struct Holdable {
  // Held together as one: a button with two actions sets both flags at once.
  std::vector<InputAction> actions;
  // The number of pointers on it. Two fingers on the same button make 2, and lifting one leaves it
  // held.
  int holds = 0;
  // Pressed since the last frame: a click that ends before the next frame still counts once.
  bool latched = false;
  // True during a hold and also after a quick click, until the next completed tick clears the
  // latch.
  bool down() const { return holds > 0 || latched; }
};

struct SmallButton {
  SmallButton(HudElement e, const char* l, bool dw, InputAction a)
      : element(e), label(l), doubleWidth(dw), action(a) {}
  HudElement element;
  const char* label;
  bool doubleWidth;
  InputAction action;
  std::shared_ptr<HudText> text;
  Holdable hold;
  bool hovered = false;
};

struct ArcadeButton {
  ArcadeButton(HudElement e, const char* v, world::Xy at) : element(e), variant(v), offset(at) {}
  HudElement element;
  const char* variant; // the action= colour variant
  world::Xy offset;
  // Three nested layers: the node keeps the button's place, the inner part sinks by a pixel when
  // pressed, and the surface carries the icon or label clipped by the mask.
  std::shared_ptr<gfx::Container> node = std::make_shared<gfx::Container>();
  std::shared_ptr<gfx::Container> inner = std::make_shared<gfx::Container>();
  std::shared_ptr<gfx::Container> surface = std::make_shared<gfx::Container>();
  SpriteSlot body;
  SpriteSlot mask;
  SpriteSlot icon;
  std::shared_ptr<HudText> label;
  std::shared_ptr<AnimatedSprite> teleporter;
  // Describes what the surface was last drawn from. While it stays equal, the children are left
  // alone instead of being made again each frame.
  std::string surfaceKey;
  Holdable hold;
};

struct CharacterHud {
  ItemType name;
  // -1 for the left and 1 for the right. The layout multiplies its horizontal distances by it, so
  // both characters share one formula.
  double s; // which side of the centre line
  SpriteSlot portrait;
  std::shared_ptr<HudText> lives;
  Counter shield;
  Counter ability;
  Holdable swop;
};

enum class TargetKind { none, small, arcade, swop, joystick, look };
struct Target {
  TargetKind kind = TargetKind::none;
  // Position in the small buttons, arcade buttons or characters, depending on the kind. It has no
  // meaning for the joystick and the look area.
  std::size_t index = 0;
};

} // namespace

// Holds the scene nodes, the pointer bookkeeping and the cached colours. The context, text factory
// and input state are kept by reference and must outlive it; the input is written even during
// destruction.
struct Hud::Impl {
  const RenderContext& context;
  HudTextFactory& textFactory;
  state::HudInputState& input;
  HudOptions options;
  std::shared_ptr<gfx::Container> root = std::make_shared<gfx::Container>();
  // Lent by pointer to the carried item's renderer. It is declared before that renderer, so it is
  // destroyed after it.
  FilterCache filters;

  std::array<CharacterHud, 2> characters{CharacterHud{ItemType::quib, -1, {}, {}, {}, {}, {}},
                                         CharacterHud{ItemType::dorl, 1, {}, {}, {}, {}, {}}};
  Counter doughnuts;
  Counter hooter;
  Counter bag;
  std::shared_ptr<gfx::Container> carriedNode = std::make_shared<gfx::Container>();
  std::unique_ptr<ItemRenderer> carried;
  // This and the room below are remembered for comparison and never followed, because the objects
  // may be gone by the next frame.
  const world::Item* carriedItem = nullptr;
  std::string carriedId;
  const world::Room* carriedRoom = nullptr;
  int carriedVersion = -1;

  std::vector<SmallButton> smallButtons;
  std::shared_ptr<HudText> fps;
  // Empty until a first full sample has been taken, during which the text stays at its
  // placeholder.
  std::optional<double> fpsReading;
  double fpsFrames = 0;
  double fpsMs = 0;

  // On-screen controls.
  std::shared_ptr<gfx::Container> joystick;
  SpriteSlot joystickSprite;
  std::vector<std::pair<const LabelSpec*, std::shared_ptr<HudText>>> labels;
  std::shared_ptr<gfx::Container> nest;
  std::vector<ArcadeButton> arcade;
  // The joystick and the look drag each follow one pointer at a time. A press by another pointer
  // takes over, and moves of the earlier one then no longer match.
  std::optional<std::int64_t> joystickPointer;
  std::optional<std::int64_t> lookPointer;
  LookGlide glide;
  // Which button each pointer holds. Every entry stands for one count in that button's holds, so
  // the two must be changed together.
  std::map<std::int64_t, Target> captures;

  // Pointer idleness (without on-screen controls).
  std::optional<double> lastPointerMs;
  double nowMs = 0;

  // Kept because pointer events come between ticks and need the picture's place in the window to
  // be turned into game pixels.
  HudTick last;
  bool ticked = false; // numbers shown once flash when they change
  world::Xy screen{320, 200};
  bool twoTone = false;
  bool dimmed = false;
  gfx::Colour hud = 0xFFFFFF;
  gfx::Colour hudBright = 0xFFFFFF;
  gfx::Colour hudIcon = 0xFFFFFF;
  gfx::Colour white = 0xFFFFFF;
  gfx::Colour tintActive = 0xFFFFFF;
  gfx::Colour tintInactive = 0xFFFFFF;
  std::array<gfx::Colour, 2> livesColours{};
  gfx::Colour dimText = 0xFFFFFF;
  // The room, sheet version and sprite option that the colours above were worked out for. A change
  // in one of them triggers a new calculation.
  const world::Room* colouredFor = nullptr;
  int colouredVersion = -1;
  SpriteOption colouredOption;

  Impl(const RenderContext& c, HudTextFactory& t, state::HudInputState& i, HudOptions o)
      : context(c), textFactory(t), input(i), options(std::move(o)) {
    root->label = "hud";
    build();
  }

  std::shared_ptr<HudText> makeText(std::string_view text, HudTextStyle style) {
    return textFactory.make(text, style);
  }

  void buildCounter(Counter& counter, const char* glyph, bool numbered, bool outlinedNumber) {
    // The pivot equals the number's position, so placing the node places the foot of the number,
    // and the icon or glyph ends up 8 pixels higher.
    counter.node->pivot = {4, 16};
    if (glyph) {
      counter.glyph = makeText(glyph, {});
      counter.glyph->position = {4, 8};
      counter.node->addChild(counter.glyph);
    } else {
      counter.icon.emplace();
      counter.icon->anchor = gfx::Vec2{0.5, 1};
      counter.icon->sprite->position = {4, 8};
      counter.node->addChild(counter.icon->sprite);
    }
    if (numbered) {
      HudTextStyle style;
      style.outline = outlinedNumber;
      style.flashColour = 0xFFFFFF;
      counter.number = makeText("0", style);
      counter.number->position = {4, 16};
      counter.node->addChild(counter.number);
    }
    root->addChild(counter.node);
  }

  // Creates the nodes that last as long as the HUD; the options are read here, so changing them
  // calls for a new HUD. The order of adding is also the drawing order, later nodes over earlier
  // ones.
  void build() {
    for (CharacterHud& ch : characters) {
      const bool quib = ch.name == ItemType::quib;
      ch.portrait.anchor = gfx::Vec2{0.5, 0};
      root->addChild(ch.portrait.sprite);
      HudTextStyle livesStyle;
      livesStyle.doubleHeight = true;
      livesStyle.outline = true;
      ch.lives = makeText("0", livesStyle);
      root->addChild(ch.lives);
      buildCounter(ch.shield, "🛡", true, false);
      buildCounter(ch.ability, quib ? "⚡" : "♨", true, false);
      ch.swop.actions = {quib ? InputAction::swopQuib : InputAction::swopDorl};
    }
    // With on-screen controls these counters are left unbuilt, as the fire and carry buttons
    // display the same facts. Their empty number and icon later tell the queries that they do not
    // exist.
    if (!options.onScreenControls) {
      buildCounter(doughnuts, nullptr, true, true);
      buildCounter(hooter, nullptr, false, false);
      buildCounter(bag, nullptr, false, false);
      root->addChild(carriedNode);
    }
    // The order matters: the layout and the element lookup address these by index, 0 for the menu,
    // 1 and 3 for the rotations and 2 for the map.
    smallButtons = {
        {HudElement::menuButton, "☰", true, InputAction::menuOpenOrExit},
        {HudElement::rotateAnticlockwiseButton, "↺", true, InputAction::rotateCameraAnticlockwise},
        {HudElement::mapButton, "MAP", false, InputAction::map},
        {HudElement::rotateClockwiseButton, "↻", true, InputAction::rotateCameraClockwise},
    };
    for (SmallButton& b : smallButtons) {
      HudTextStyle style;
      style.doubleHeight = true;
      style.doubleWidth = b.doubleWidth;
      b.text = makeText(b.label, style);
      b.hold.actions = {b.action};
      root->addChild(b.text);
    }
    if (options.onScreenControls) {
      buildControls();
    }
  }

  void buildControls() {
    joystick = std::make_shared<gfx::Container>();
    joystick->label = "joystick";
    joystickSprite.anchor = gfx::Vec2{0.5, 0.5};
    joystickSprite.sprite->position = {0, 1};
    joystick->addChild(joystickSprite.sprite);
    for (const LabelSpec& spec : labelSpecs) {
      // In four-way mode the straight arrows are left out, so the joystick has four labels instead
      // of eight.
      if (options.inputDirectionMode == state::InputDirectionMode::fourWay && !spec.diagonalArrow) {
        continue;
      }
      auto label = makeText(spec.arrow, {});
      label->position = {spec.x, spec.y + 4};
      joystick->addChild(label);
      // Pointing into the table is sound for any lifetime, since the table is a constant of static
      // duration.
      labels.emplace_back(&spec, label);
    }
    root->addChild(joystick);

    nest = std::make_shared<gfx::Container>();
    nest->label = "buttons";
    // The indices are used for the actions just below, the drawing order and the hit test, so a
    // button moved in this list must be moved in all of them.
    arcade = {
        {HudElement::jumpButton, "jump", {0, 15}},
        {HudElement::carryButton, "carry", {-30, 0}},
        {HudElement::carryAndJumpButton, "carryAndJump", {0, -15}},
        {HudElement::fireButton, "fire", {30, 0}},
    };
    arcade[0].hold.actions = {InputAction::jump};
    arcade[1].hold.actions = {InputAction::carry};
    arcade[2].hold.actions = {InputAction::carry, InputAction::jump};
    arcade[3].hold.actions = {InputAction::fire};
    // Back to front, so the lower buttons overlap the ones above them.
    for (std::size_t i : {2u, 1u, 3u, 0u}) {
      ArcadeButton& b = arcade[i];
      b.node->position = b.offset;
      b.node->label = b.variant;
      b.body.anchor = gfx::Vec2{0.5, 1};
      b.mask.anchor = gfx::Vec2{0.5, 1};
      b.icon.anchor = gfx::Vec2{0.5, 1};
      b.inner->addChild(b.body.sprite);
      b.inner->addChild(b.surface);
      // Whatever is drawn on the surface later, be it icon, label or carried item, is cut to the
      // shape of the button's face.
      b.surface->setMask(b.mask.sprite);
      b.node->addChild(b.inner);
      nest->addChild(b.node);
    }
    root->addChild(nest);
  }

  // ---- colours

  void updateColours(const world::Room& room, int version) {
    // The palette lookups go by name and are repeated only when something they depend on has
    // changed; this runs on every tick.
    if (colouredFor == &room && colouredVersion == version &&
        colouredOption == context.spriteOption) {
      return;
    }
    colouredFor = &room;
    colouredVersion = version;
    colouredOption = context.spriteOption;
    const SpritesheetMetaData& meta = *context.spritesheetMeta;
    const RoomColour colour{room.color.hue, room.color.shade};
    const ColourScheme& scheme = colourScheme(colour);
    twoTone = context.spriteOption.uncolourised;
    dimmed = colour.dimmed();
    hud = toHex(hudColour(context.spriteOption, colour, false, meta));
    hudBright = toHex(hudColour(context.spriteOption, colour, true, meta));
    hudIcon = toHex(hudIconColour(context.spriteOption, colour, meta));
    const Palette& tessarel = dimmed ? tessarelPaletteDim() : tessarelPalette();
    // An uncolourised sheet has to be tinted to take on the room's scheme. A coloured one gets a
    // white tint, which leaves its pixels as they are, and here the character's own colours mark
    // the lives instead.
    if (twoTone) {
      const Palette& tt = twoTonePalette();
      white = toHex(tt.at("whiteBasic"));
      tintActive = toHex(tt.at(scheme.hudBright + "Basic"));
      tintInactive = toHex(tt.at(scheme.hudDimmed + "Basic"));
      livesColours = {tintActive, tintActive};
      dimText = tintActive;
    } else {
      white = toHex(tessarel.at("white"));
      tintActive = tintInactive = 0xFFFFFF;
      livesColours = {toHex(effectColour(meta, dimmed, EffectRole::quib)),
                      toHex(effectColour(meta, dimmed, EffectRole::dorl))};
      dimText = toHex(effectColour(meta, dimmed, EffectRole::dimText));
    }
  }

  // ---- layout

  world::Xy layoutOf(HudElement e, double s = 0) const {
    const double W = screen.x;
    const double H = screen.y;
    const double X = std::floor(W / 2);
    const bool c = options.onScreenControls;
    switch (e) {
    case HudElement::quibPortrait:
    case HudElement::dorlPortrait:
      // With on-screen controls the portraits leave the bottom, where joystick and buttons are,
      // for the sides: at 320 by 200 they are at x = 24 and 296 with y = 80 - 22 = 58.
      return {X + s * (c ? W / 2 - 24 : 56), c ? std::round(0.4 * H) - 22 : H - 24};
    case HudElement::quibLives:
    case HudElement::dorlLives:
      return {X + s * (c ? W / 2 - 24 : 24), c ? std::round(0.4 * H) + 16 : H};
    case HudElement::quibShield:
    case HudElement::dorlShield: return {X + s * (c ? std::round(W / 2) - 104 : 80), H};
    case HudElement::quibAbility:
    case HudElement::dorlAbility:
      // Without on-screen controls the ability sits 24 pixels above the shield in the same column.
      // With them, the two stand side by side on the bottom edge, 80 and 104 from the centre.
      return {X + s * (c ? std::round(W / 2) - 80 : 80), c ? H : H - 24};
    case HudElement::doughnuts: return {X - 112, H - 32};
    case HudElement::hooter: return {X - 112, H - 8};
    case HudElement::carried: return {X + 112, H - 24};
    case HudElement::bag: return {X + 112, H - 8};
    case HudElement::menuButton: return {24, 24};
    case HudElement::rotateAnticlockwiseButton:
      // Depends on the measured width of the menu text, so the buttons must be built first. A text
      // 16 wide gives 24 + 16 + 16 = 56.
      return {std::round(24 + smallButtons[0].text->width() + 16), 24};
    case HudElement::mapButton: return {W - 24, 24};
    case HudElement::rotateClockwiseButton:
      return {std::round(W - 24 - 16 - smallButtons[3].text->width()), 24};
    case HudElement::fps: return {X - 12, 8};
    case HudElement::joystick: return {42, H - 36};
    case HudElement::buttonNest: return {W - 44, H - 20};
    default: return {};
    }
  }

  // ---- per frame

  void tick(const HudTick& t) {
    last = t;
    nowMs = t.nowMs;
    screen = t.screenSize;
    // Without a room, a game state or a baked sheet there is nothing to draw from, so the whole
    // HUD hides. Presses are ignored while it is hidden.
    if (!t.room || !context.gameState || !context.roomTextures ||
        !context.roomTextures->hasSheet()) {
      root->visible = false;
      return;
    }
    root->visible = true;
    updateColours(*t.room, t.sheetVersion);
    const world::GameState& gs = *context.gameState;
    for (CharacterHud& ch : characters) {
      tickCharacter(ch, gs, t);
    }
    if (!options.onScreenControls) {
      tickItems(gs, t);
    } else {
      tickControls(gs, t);
    }
    tickSmallButtons(t);
    tickFps(t);
    for (auto* text : allTexts()) {
      text->tick(t.deltaMS);
    }
    // This frame's input has been read: clicks shorter than a frame end now.
    for (Holdable* h : holdables()) {
      h->latched = false;
    }
    // Written again after the latches are cleared, otherwise a short click would keep its action
    // on until the next pointer event.
    writeFlags();
    ticked = true;
  }

  void tickCharacter(CharacterHud& ch, const world::GameState& gs, const HudTick& t) {
    const std::string name(world::itemTypeName(ch.name));
    const bool active =
        gs.currentCharacterName == ch.name || gs.currentCharacterName == ItemType::quibdorl;
    const world::CharacterRecord* record = recordOf(gs, ch.name);
    // A character absent from the map counts as not free.
    const bool free =
        t.freeCharacters && t.freeCharacters->contains(name) && t.freeCharacters->at(name);
    const bool quib = ch.name == ItemType::quib;

    ch.lives->position = layoutOf(quib ? HudElement::quibLives : HudElement::dorlLives, ch.s);
    ch.lives->setText(free ? "FREE" : countText(record ? record->lives : 0));
    ch.lives->setColour(twoTone ? livesColours[0]
                                : (active ? livesColours[quib ? 0 : 1] : dimText));

    const SpritesheetMetaData& meta = *context.spritesheetMeta;
    const std::string standing = standingFrameId(meta, name, quib ? 4 : 6);
    const SheetTextures& textures = *context.roomTextures;
    // The portrait is required: a sheet without the standing frame ends the tick with an
    // exception. A missing deactivated variant, in contrast, just falls back to the normal
    // picture.
    if (!textures.hasFrame(standing)) {
      core::logError("no " + standing + " in the room sheet of " + meta.name);
      throw core::Error("error getting character texture for " + name);
    }
    ch.portrait.show(textures, variantOf(textures, standing, !active), t.sheetVersion);
    ch.portrait.sprite->position =
        layoutOf(quib ? HudElement::quibPortrait : HudElement::dorlPortrait, ch.s);
    ch.portrait.sprite->tint = active ? tintActive : tintInactive;

    double shield = record ? mechanics::shieldRemaining(*record) : 0;
    double ability = 0;
    if (quib) {
      const world::QuibAbilities* q = quibOf(gs);
      ability = q ? mechanics::fastStepsRemaining(*q) : 0;
    } else {
      const world::DorlAbilities* d = dorlOf(gs);
      ability = d ? d->bigJumps : 0;
    }
    tickCounter(ch.shield, quib ? HudElement::quibShield : HudElement::dorlShield, ch.s, shield);
    tickCounter(ch.ability, quib ? HudElement::quibAbility : HudElement::dorlAbility, ch.s,
                ability);
  }

  // For the shield and ability counters, which have both a glyph and a number. The doughnut
  // counter has an icon and goes through the icon function instead.
  void tickCounter(Counter& counter, HudElement e, double s, double value) {
    counter.node->position = layoutOf(e, s);
    // With on-screen controls an empty counter disappears; otherwise it stays and reads 0.
    counter.node->visible = value > 0 || !options.onScreenControls;
    counter.number->setText(countText(value), ticked);
    counter.number->setColour(hud);
    counter.number->setFlashColour(hudBright);
    counter.glyph->setColour(hudIcon);
    // The filter is attached once and then kept, since neither its colour nor its target changes.
    if (counter.node->filters.empty()) {
      counter.node->filters = {outlineFilter(&filters, 0x000000)};
    }
  }

  // Places a sprite counter and picks its picture and tint. The number, where there is one, is
  // left to the caller.
  void tickIcon(Counter& counter, HudElement e, const std::string& frame, bool deactivated,
                bool activeTint, int version) {
    counter.node->position = layoutOf(e);
    const SheetTextures& textures = *context.roomTextures;
    counter.icon->show(textures, variantOf(textures, frame, deactivated), version);
    counter.icon->sprite->tint = activeTint ? tintActive : tintInactive;
  }

  void tickItems(const world::GameState& gs, const HudTick& t) {
    const world::QuibAbilities* q = quibOf(gs);
    const double n = q ? q->doughnuts : 0;
    tickIcon(doughnuts, HudElement::doughnuts, "doughnuts", n == 0, n != 0, t.sheetVersion);
    doughnuts.number->setText(countText(n), ticked);
    doughnuts.number->setColour(hud);
    doughnuts.number->setFlashColour(hudBright);
    // Without an ability record the item counts as not owned, so the greyed picture is drawn
    // instead of nothing.
    const bool hasHooter = q && q->hasHooter;
    tickIcon(hooter, HudElement::hooter, "hooter", !hasHooter, hasHooter, t.sheetVersion);
    const world::DorlAbilities* d = dorlOf(gs);
    const bool hasBag = d && d->hasBag;
    tickIcon(bag, HudElement::bag, "bag", !hasBag, hasBag, t.sheetVersion);
    carriedNode->position = layoutOf(HudElement::carried);
    tickCarried(d ? d->carrying.get() : nullptr, *carriedNode, t);
  }

  // The carried item's own picture, made again when the item or the room changes.
  void tickCarried(const world::Item* item, gfx::Container& into, const HudTick& t) {
    // A new item may take the old one's address: its id tells them apart.
    if (item != carriedItem || (item && item->id != carriedId) || t.room != carriedRoom ||
        t.sheetVersion != carriedVersion) {
      // The old picture has to leave the scene before its renderer goes, or the container would go
      // on displaying it.
      if (carried && carried->output()) {
        carried->output()->removeFromParent();
      }
      carried.reset();
      carriedItem = item;
      carriedId = item ? item->id : std::string();
      carriedRoom = t.room;
      carriedVersion = t.sheetVersion;
      if (item) {
        ItemRenderContext c;
        c.general = &context;
        c.room = t.room;
        c.item = item;
        c.filterCache = &filters;
        carried = createItemLeafRenderer(c);
      }
    }
    if (!carried) {
      return;
    }
    ItemTickContext tick;
    tick.deltaMS = t.deltaMS;
    carried->tick(tick);
    if (auto out = carried->output()) {
      // The output is attached here rather than at creation, so it also finds its way back after
      // the container was emptied or changed.
      if (out->parent() != &into) {
        into.addChild(out);
      }
      out->tint = tintActive;
    }
  }

  // With on-screen controls the answer depends on the pause alone. Otherwise recent mouse use
  // decides: an event at 10000 ms keeps the buttons up until just before 12000 ms.
  bool smallButtonsShown(const HudTick& t) {
    if (t.paused) {
      return false;
    }
    if (options.onScreenControls) {
      return true;
    }
    // Moving the character forgets the mouse at once, so the buttons vanish without waiting for
    // the idle time and need a new mouse event to return.
    if (t.directionVector.x != 0 || t.directionVector.y != 0 || t.directionVector.z != 0) {
      lastPointerMs.reset();
    }
    return lastPointerMs && t.nowMs - *lastPointerMs < pointerIdleMs;
  }

  void tickSmallButtons(const HudTick& t) {
    const bool shown = smallButtonsShown(t);
    for (SmallButton& b : smallButtons) {
      b.text->visible = shown;
      b.text->position = layoutOf(b.element);
      b.text->setColour(b.hovered || b.hold.down() ? hudBright : hud);
      // A hidden button can't stay held, or its action would remain on with nothing visible to let
      // go of. The call frees the pointers of all small buttons, so the following ones find no
      // holds left.
      if (!shown && b.hold.holds > 0) {
        releaseHolder(TargetKind::small);
      }
    }
  }

  void tickFps(const HudTick& t) {
    if (!t.showFps) {
      // Switching the display off also drops the partial sample, so the next time starts from the
      // placeholder and not from an old reading.
      if (fps) {
        fps->removeFromParent();
        fps.reset();
        fpsReading.reset();
        fpsFrames = fpsMs = 0;
      }
      return;
    }
    if (!fps) {
      HudTextStyle style;
      style.outline = true;
      fps = makeText("...", style);
      root->addChild(fps);
    }
    fpsFrames += 1;
    fpsMs += t.frameMs;
    // Averages over at least half a second to keep the number steady. Thirty frames in 501 ms give
    // 30 * 1000 / 501 = 59.9, displayed as "60 FPS".
    if (fpsMs >= fpsSampleMs) {
      fpsReading = fpsFrames * 1000 / fpsMs;
      fpsFrames = fpsMs = 0;
    }
    fps->position = layoutOf(HudElement::fps);
    if (fpsReading) {
      fps->setText(std::to_string(std::lround(*fpsReading)) + " FPS");
      fps->setColour(hudFpsColour(*fpsReading, dimmed));
    } else {
      fps->setColour(white);
    }
  }

  // ---- on-screen controls

  void tickControls(const world::GameState& gs, const HudTick& t) {
    // An open menu takes every held control away on each tick, so the character doesn't keep
    // walking or jumping behind it.
    if (t.menuOpen) {
      releaseAll();
    }
    const bool shown = !t.paused;
    joystick->visible = shown;
    nest->visible = shown;
    joystick->position = layoutOf(HudElement::joystick);
    nest->position = layoutOf(HudElement::buttonNest);
    const SheetTextures& textures = *context.roomTextures;
    joystickSprite.show(textures, "joystick.whole", t.sheetVersion);
    const world::Xyz& dv = t.directionVector;
    // Small leanings light no arrow. The index -1 that stands for no direction matches none of the
    // labels.
    const bool pointing = std::hypot(dv.x, dv.y) > 0.2;
    const int k = pointing ? world::eightWayIndex(dv).value_or(-1) : -1;
    for (auto& [spec, label] : labels) {
      label->setColour(spec->direction == k ? hudBright : hud);
    }
    for (ArcadeButton& b : arcade) {
      tickArcade(b, gs, t);
    }
    // Runs on after the finger has lifted for as long as the glide has speed. The step is added,
    // not assigned, because moves since the last frame have already put their share in the look
    // vector.
    if (lookPointer || glide.velocity().x != 0 || glide.velocity().y != 0) {
      const world::Xy step = glide.tick(t.deltaMS, t.nowMs);
      input.lookVector = {input.lookVector.x + step.x, input.lookVector.y + step.y};
    }
  }

  // Whether the current character stands on a working teleporter, which turns the jump button's
  // label into an animation.
  bool onActiveTeleporter(const world::GameState& gs, const HudTick& t) const {
    const world::Item* me = world::currentPlayableItem(gs);
    if (!me || !me->state.standingOnItemId || !t.room) {
      return false;
    }
    const world::Item* under = t.room->items.find(*me->state.standingOnItemId);
    if (!under || under->type != ItemType::teleporter) {
      return false;
    }
    // The item's live state comes before its static configuration. A teleporter that names no
    // stored flag counts as active; one that does is active when the progress lookup exists and
    // says so.
    const world::TeleporterConfig* config = under->stateIf<world::TeleporterState>();
    if (!config) {
      config = under->configIf<world::TeleporterConfig>();
    }
    if (config && config->activatedOnStoreValue) {
      return context.progressFlag && context.progressFlag(*config->activatedOnStoreValue);
    }
    return true;
  }

  bool couldPickUp(const HudTick& t) const {
    for (const world::Item& item : t.room->items) {
      if (item.state.wouldPickUpNext) {
        return true;
      }
    }
    return false;
  }

  // Works out the pressed look and a short key for the button's contents, redrawing the surface
  // only when that key changes. An empty key hides the button.
  void tickArcade(ArcadeButton& b, const world::GameState& gs, const HudTick& t) {
    const SheetTextures& textures = *context.roomTextures;
    bool pressed = !b.hold.actions.empty();
    for (InputAction a : b.hold.actions) {
      // All of the button's actions must be on, from any device or by a pointer on the button
      // itself. Pressing carry and jump on a keyboard therefore also presses the combined button.
      pressed = pressed && ((t.actionPressed && t.actionPressed(a)) || b.hold.down());
    }
    const std::string suffix = std::string(".action=") + b.variant;
    b.body.show(textures, (pressed ? "button.pressed" : "button") + suffix, t.sheetVersion);
    b.mask.show(textures, "button.surfaceMask", t.sheetVersion);
    b.inner->position = {0, pressed ? 1.0 : 0.0};

    const world::QuibAbilities* q = currentQuib(gs);
    const world::DorlAbilities* d = currentDorl(gs);
    const bool hasBag = d && d->hasBag;
    std::string key;
    switch (b.element) {
    case HudElement::jumpButton: key = onActiveTeleporter(gs, t) ? "teleporter" : "JUMP"; break;
    case HudElement::carryButton:
      // In order of precedence: no bag hides the button, a carried item displays itself, and an
      // empty bag is bright or greyed by whether something is within reach.
      key = !hasBag ? "" : d->carrying ? "carrying" : couldPickUp(t) ? "bag" : "bag.deactivated";
      break;
    case HudElement::carryAndJumpButton: key = hasBag ? "C+J" : ""; break;
    case HudElement::fireButton: {
      const double n = q ? q->doughnuts : 0;
      const std::string count = countText(n);
      // The count is part of the key, so using one up redraws the label: "doughnuts|3" becomes
      // "doughnuts|2". With the hooter the button stays at "hooter|0"; without it, no doughnuts
      // means no button.
      key = q && q->hasHooter ? "hooter|" + count : q && n != 0 ? "doughnuts|" + count : "";
      break;
    }
    default: break;
    }
    b.node->visible = !key.empty();
    // The sheet version and the room's address are added because icons and colours come from them:
    // the same key must be drawn again after either changes.
    const std::string fullKey = key + "@" + std::to_string(t.sheetVersion) + "@" +
                                std::to_string(reinterpret_cast<std::uintptr_t>(t.room));
    if (fullKey != b.surfaceKey) {
      b.surfaceKey = fullKey;
      drawSurface(b, key, t);
    }
    if (b.teleporter) {
      if (t.paused) {
        b.teleporter->stop();
      } else if (!b.teleporter->playing()) {
        b.teleporter->gotoAndPlay(0);
      }
      b.teleporter->advance(t.deltaMS);
    }
    // Must follow the redraw, which empties the surface. The pointer to the abilities is valid
    // here because this key is chosen only when there is a bag.
    if (b.element == HudElement::carryButton && key == "carrying") {
      tickCarried(d->carrying.get(), *b.surface, t);
    }
  }

  void drawSurface(ArcadeButton& b, const std::string& key, const HudTick& t) {
    const SheetTextures& textures = *context.roomTextures;
    // Starts from an empty surface. The icon sprite is merely detached and keeps its last frame
    // id, so its parent tells whether it is in use.
    b.surface->removeChildren();
    b.teleporter.reset();
    b.label.reset();
    // Lets go of the carried item's renderer once the button displays something else. This comes
    // before the return for an empty key, so losing the bag is covered as well.
    if (b.element == HudElement::carryButton && key != "carrying") {
      tickCarried(nullptr, *b.surface, t);
    }
    if (key.empty()) {
      return;
    }
    auto addLabel = [&](const std::string& text, bool outline) {
      HudTextStyle style;
      style.outline = outline;
      style.colour = white;
      b.label = makeText(text, style);
      b.label->position = {0, -11};
      b.surface->addChild(b.label);
    };
    auto addIcon = [&](const std::string& frame, double y) {
      b.icon.show(textures, frame, t.sheetVersion);
      b.icon.sprite->position = {0, y};
      b.surface->addChild(b.icon.sprite);
    };
    if (key == "teleporter") {
      const Spritesheet& sheet = textures.sheet();
      if (sheet.hasAnimation("teleporter.flashing")) {
        b.teleporter =
            std::make_shared<AnimatedSprite>(textures, sheet.animation("teleporter.flashing"));
        b.teleporter->setRate(animationRate(sheet.animation("teleporter.flashing").animationSpeed,
                                            t.speedCoefficient, t.paused));
        b.teleporter->position = {0, 5};
        b.surface->addChild(b.teleporter);
      }
    } else if (key == "JUMP" || key == "C+J") {
      addLabel(key, false);
    } else if (key == "bag" || key == "bag.deactivated") {
      addIcon(variantOf(textures, "bag", key != "bag"), -2);
    } else if (key == "carrying") {
      carriedItem = nullptr; // made again inside the button
    } else {
      // What is left are keys of the form name and count: "hooter|3" splits into the icon "hooter"
      // and the label "3". A count of "0" picks the greyed icon.
      const std::size_t bar = key.find('|');
      const std::string what = key.substr(0, bar);
      const std::string count = key.substr(bar + 1);
      addIcon(variantOf(textures, what, count == "0"), what == "hooter" ? -3 : -2);
      addLabel(count, true);
    }
  }

  // ---- pointers

  std::vector<Holdable*> holdables() {
    std::vector<Holdable*> out;
    for (CharacterHud& ch : characters) {
      out.push_back(&ch.swop);
    }
    for (SmallButton& b : smallButtons) {
      out.push_back(&b.hold);
    }
    for (ArcadeButton& b : arcade) {
      out.push_back(&b.hold);
    }
    return out;
  }

  // The texts that need time to pass, chiefly the numbers that flash. The doughnut number is
  // missing with on-screen controls, hence the test.
  std::vector<HudText*> allTexts() {
    std::vector<HudText*> out;
    for (CharacterHud& ch : characters) {
      out.insert(out.end(), {ch.lives.get(), ch.shield.number.get(), ch.ability.number.get()});
    }
    if (doughnuts.number) {
      out.push_back(doughnuts.number.get());
    }
    return out;
  }

  // Rewrites each listed action from all holdables together, false as well as true. With one
  // finger on jump and another on the combined button, lifting the first leaves jump on, because
  // the second still asks for it.
  void writeFlags() {
    using A = InputAction;
    for (A a : {A::jump, A::carry, A::fire, A::menuOpenOrExit, A::map, A::rotateCameraClockwise,
                A::rotateCameraAnticlockwise, A::swopQuib, A::swopDorl}) {
      bool down = false;
      for (Holdable* h : holdables()) {
        for (A mine : h->actions) {
          down = down || (mine == a && h->down());
        }
      }
      input[a] = down;
    }
  }

  Holdable* holdableOf(const Target& target) {
    switch (target.kind) {
    case TargetKind::small: return &smallButtons[target.index].hold;
    case TargetKind::arcade: return &arcade[target.index].hold;
    case TargetKind::swop: return &characters[target.index].swop;
    default: return nullptr;
    }
  }

  // Gives an empty rectangle for kinds that are not a single box. Characters have two boxes,
  // portrait and lives, and are tested by the function below.
  gfx::Rect targetRect(const Target& target) const {
    switch (target.kind) {
    case TargetKind::small: return textRect(*smallButtons[target.index].text).padded(2);
    case TargetKind::arcade: {
      const ArcadeButton& b = arcade[target.index];
      // Uses the button's resting place and leaves out the one-pixel sink of the pressed look, so
      // the touch area doesn't shift under the finger.
      const world::Xy at{nest->position.x + b.offset.x, nest->position.y + b.offset.y};
      const gfx::Rect body = b.body.sprite->localBounds();
      return {at.x + body.x, at.y + body.y, body.width, body.height};
    }
    default: return {};
    }
  }

  bool swopHit(std::size_t i, world::Xy p) const {
    const CharacterHud& ch = characters[i];
    const gfx::Rect portrait = ch.portrait.sprite->localBounds();
    const gfx::Vec2 at = ch.portrait.sprite->position;
    return contains({at.x + portrait.x, at.y + portrait.y, portrait.width, portrait.height}, p) ||
           contains(textRect(*ch.lives), p);
  }

  // The first match wins: small buttons, arcade buttons, joystick, characters. With on-screen
  // controls any other point starts a look drag. Hidden buttons are passed over, so a press there
  // reaches what lies beneath.
  Target hitTest(world::Xy p) const {
    for (std::size_t i = 0; i < smallButtons.size(); ++i) {
      if (smallButtons[i].text->visible && contains(targetRect({TargetKind::small, i}), p)) {
        return {TargetKind::small, i};
      }
    }
    if (options.onScreenControls && nest->visible) {
      // Front to back, the reverse of the drawing order, so where two buttons overlap the one on
      // top gets the press.
      for (std::size_t i : {0u, 1u, 3u, 2u}) {
        if (arcade[i].node->visible && contains(targetRect({TargetKind::arcade, i}), p)) {
          return {TargetKind::arcade, i};
        }
      }
      const double dx = p.x - joystick->position.x;
      const double dy = p.y - joystick->position.y;
      // Compares squares to avoid a root. The circle is tested after the buttons, which therefore
      // win where they reach into it.
      if (dx * dx + dy * dy <= touchRadius * touchRadius) {
        return {TargetKind::joystick, 0};
      }
    }
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (swopHit(i, p)) {
        return {TargetKind::swop, i};
      }
    }
    if (options.onScreenControls && nest->visible) {
      return {TargetKind::look, 0};
    }
    return {};
  }

  // Scales the offset from the joystick's centre by the radius. With the centre at (42, 164), a
  // pointer at (97, 164) gives 55 / 55 = 1 across and 0 down. Dragging further out gives more than
  // 1.
  void steer(world::Xy p) {
    const double m = (p.x - joystick->position.x) / touchRadius;
    const double n = (p.y - joystick->position.y) / touchRadius;
    input.directionVector = joystickDirection(m, n);
  }

  // Ends whatever this pointer was doing; an id that holds nothing is ignored. The look glide is
  // released, not reset, so it can run out over the following ticks.
  void release(std::int64_t id) {
    if (joystickPointer == id) {
      joystickPointer.reset();
      input.directionVector = {};
    }
    if (lookPointer == id) {
      lookPointer.reset();
      glide.release();
      input.directionVector = {};
    }
    if (auto it = captures.find(id); it != captures.end()) {
      if (Holdable* h = holdableOf(it->second)) {
        h->holds = std::max(0, h->holds - 1);
      }
      // Removed along with its count, so a later release of the same id can't lower the holds
      // twice.
      captures.erase(it);
    }
  }

  void releaseHolder(TargetKind kind) {
    for (auto it = captures.begin(); it != captures.end();) {
      if (it->second.kind == kind) {
        if (Holdable* h = holdableOf(it->second)) {
          h->holds = std::max(0, h->holds - 1);
        }
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        it = captures.erase(it);
      } else {
        ++it;
      }
    }
  }

  void releaseAll() {
    if (joystickPointer) {
      joystickPointer.reset();
      input.directionVector = {};
    }
    if (lookPointer) {
      lookPointer.reset();
      input.directionVector = {};
    }
    // Unlike lifting a finger, this stops the glide dead.
    glide.reset();
    for (auto kind : {TargetKind::small, TargetKind::arcade, TargetKind::swop}) {
      releaseHolder(kind);
    }
  }

  void pointer(const HudPointerEvent& e) {
    HudPicture picture = last.picture;
    // The size and rotation come from this HUD itself rather than from the stored tick, whose
    // picture supplies the rest of the conversion.
    picture.screenSize = screen;
    picture.rotate90 = options.rotate90;
    const world::Xy p = windowToGame(picture, e.position);
    if (!options.onScreenControls) {
      if (e.mouse) {
        // The buttons become visible at the next tick, not here, so the mouse event that wakes
        // them cannot yet press them. A touch sends them away.
        lastPointerMs = e.atMs;
      } else {
        lastPointerMs.reset();
      }
    }
    if (e.mouse) {
      for (SmallButton& b : smallButtons) {
        b.hovered = b.text->visible && contains(textRect(*b.text).padded(2), p);
      }
    }
    switch (e.phase) {
    case HudPointerPhase::press: press(e, p); break;
    case HudPointerPhase::move: move(e, p); break;
    case HudPointerPhase::release:
    case HudPointerPhase::cancel: release(e.pointerId); break;
    }
    // Flags change with the event itself, without waiting for a tick, so input read between ticks
    // sees the press.
    writeFlags();
  }

  void press(const HudPointerEvent& e, world::Xy p) {
    if (!root->visible) {
      return;
    }
    const Target target = hitTest(p);
    switch (target.kind) {
    case TargetKind::none: return;
    case TargetKind::joystick:
      // One pointer may not steer and look at once; whichever it started first stays.
      if (lookPointer == e.pointerId) {
        return;
      }
      joystickPointer = e.pointerId;
      steer(p);
      return;
    case TargetKind::look:
      if (joystickPointer == e.pointerId) {
        return;
      }
      lookPointer = e.pointerId;
      glide.press(p, e.atMs);
      return;
    default: break;
    }
    // A pointer holds one thing at a time. Letting go first also means that a second press with
    // the same id, without a release between, counts once.
    release(e.pointerId);
    Holdable* h = holdableOf(target);
    // The remaining kinds all have a holdable, so the pointer can't be null here.
    ++h->holds;
    h->latched = true;
    captures[e.pointerId] = target;
  }

  void move(const HudPointerEvent& e, world::Xy p) {
    if (joystickPointer == e.pointerId) {
      steer(p);
    }
    if (lookPointer == e.pointerId) {
      const world::Xy add = glide.move(p, e.atMs);
      input.lookVector = {input.lookVector.x + add.x, input.lookVector.y + add.y};
    }
    // A held button is let go when the pointer slides off it. Sliding back, or onto another
    // button, doesn't press anything; that takes a new press.
    if (auto it = captures.find(e.pointerId); it != captures.end()) {
      const Target target = it->second;
      const bool inside = target.kind == TargetKind::swop ? swopHit(target.index, p)
                                                          : contains(targetRect(target), p);
      if (!inside) {
        release(e.pointerId); // leaving lets go
      }
    }
  }

  // ---- looking at it

  const gfx::Container* element(HudElement e) const {
    switch (e) {
    case HudElement::quibPortrait: return characters[0].portrait.sprite.get();
    case HudElement::dorlPortrait: return characters[1].portrait.sprite.get();
    case HudElement::quibLives: return characters[0].lives.get();
    case HudElement::dorlLives: return characters[1].lives.get();
    case HudElement::quibShield: return characters[0].shield.node.get();
    case HudElement::dorlShield: return characters[1].shield.node.get();
    case HudElement::quibAbility: return characters[0].ability.node.get();
    case HudElement::dorlAbility: return characters[1].ability.node.get();
    case HudElement::doughnuts: return doughnuts.number ? doughnuts.node.get() : nullptr;
    case HudElement::hooter: return hooter.icon ? hooter.node.get() : nullptr;
    case HudElement::bag: return bag.icon ? bag.node.get() : nullptr;
    case HudElement::carried:
      // With on-screen controls the item is drawn inside the carry button, so it is not reported
      // as an element of its own.
      return carried && !options.onScreenControls ? carriedNode.get() : nullptr;
    case HudElement::menuButton: return smallButtons[0].text.get();
    case HudElement::rotateAnticlockwiseButton: return smallButtons[1].text.get();
    case HudElement::mapButton: return smallButtons[2].text.get();
    case HudElement::rotateClockwiseButton: return smallButtons[3].text.get();
    case HudElement::fps: return fps.get();
    case HudElement::joystick: return joystick.get();
    case HudElement::buttonNest: return nest.get();
    case HudElement::jumpButton:
    case HudElement::carryButton:
    case HudElement::carryAndJumpButton:
    case HudElement::fireButton:
      for (const ArcadeButton& b : arcade) {
        if (b.element == e) {
          return b.node.get();
        }
      }
      return nullptr;
    }
    return nullptr;
  }
};

gfx::Colour hudFpsColour(double fps, bool dimmed) {
  // Rates are judged against 60. 120 gives 2.0 and white, 60 gives 1.0 and moss, 55 gives 0.917
  // and metallicBlue, 30 gives 0.5 and midRed. The limits are exclusive and tested from the top
  // down.
  const double r = fps / 60;
  const char* name = r > 1.95   ? "white"
                     : r > 1.67 ? "highlightBeige"
                     : r > 0.97 ? "moss"
                     : r > 0.92 ? "pastelBlue"
                     : r > 0.83 ? "metallicBlue"
                     : r > 0.67 ? "pink"
                                : "midRed";
  return toHex((dimmed ? tessarelPaletteDim() : tessarelPalette()).at(name));
}

Hud::Hud(const RenderContext& context, HudTextFactory& text, state::HudInputState& input,
         HudOptions options)
    : impl_(std::make_unique<Impl>(context, text, input, std::move(options))) {}

Hud::~Hud() { destroy(); }

void Hud::tick(const HudTick& tick) { impl_->tick(tick); }
void Hud::pointer(const HudPointerEvent& event) { impl_->pointer(event); }
const std::shared_ptr<gfx::Container>& Hud::output() const { return impl_->root; }
const HudOptions& Hud::options() const { return impl_->options; }
const LookGlide& Hud::look() const { return impl_->glide; }

// Can be called more than once, and the destructor calls it again. Holds and latches are cleared
// before the flags are written, so no action stays on after the HUD is gone.
void Hud::destroy() {
  impl_->releaseAll();
  for (Holdable* h : impl_->holdables()) {
    h->latched = false;
  }
  impl_->writeFlags();
  impl_->glide.reset();
  impl_->carried.reset();
  impl_->root->removeFromParent();
}

const gfx::Container* Hud::element(HudElement e) const { return impl_->element(e); }

// The place in the HUD's own coordinates; an absent element gives the origin. At 320 by 200 the
// nest is at (276, 180), so the jump button with offset (0, 15) is reported at (276, 195).
world::Xy Hud::position(HudElement e) const {
  const gfx::Container* node = element(e);
  if (!node) {
    return {};
  }
  world::Xy at = node->position;
  // Buttons of the nest are placed inside it.
  if (node->parent() && node->parent() != impl_->root.get()) {
    at = {at.x + node->parent()->position.x, at.y + node->parent()->position.y};
  }
  return at;
}

// Follows the parents up to the HUD's root; one hidden node on the way is enough for false. A node
// that never reaches the root is detached and counts as not shown.
bool Hud::shown(HudElement e) const {
  for (const gfx::Container* node = element(e); node; node = node->parent()) {
    if (!node->visible) {
      return false;
    }
    if (node == impl_->root.get()) {
      return true;
    }
  }
  return false;
}

const HudText* Hud::text(HudElement e) const {
  const gfx::Container* node = element(e);
  // Covers the elements that are texts themselves: lives, small buttons and frame rate. The cast
  // of a null node gives null, so absent ones pass on to the cases below.
  if (const auto* t = dynamic_cast<const HudText*>(node)) {
    return t;
  }
  auto counterNumber = [](const Counter& c) { return c.number.get(); };
  switch (e) {
  case HudElement::quibShield: return counterNumber(impl_->characters[0].shield);
  case HudElement::dorlShield: return counterNumber(impl_->characters[1].shield);
  case HudElement::quibAbility: return counterNumber(impl_->characters[0].ability);
  case HudElement::dorlAbility: return counterNumber(impl_->characters[1].ability);
  case HudElement::doughnuts: return counterNumber(impl_->doughnuts);
  default: break;
  }
  for (const ArcadeButton& b : impl_->arcade) {
    if (b.element == e) {
      // Null when the button currently has an icon or an animation without a label.
      return b.label.get();
    }
  }
  return nullptr;
}

const HudText* Hud::joystickLabel(std::string_view arrow) const {
  for (const auto& [spec, label] : impl_->labels) {
    // Compares the characters, not the addresses. In four-way mode the straight arrows were never
    // made and give null.
    if (spec->arrow == arrow) {
      return label.get();
    }
  }
  return nullptr;
}

std::string Hud::frameShown(HudElement e) const {
  switch (e) {
  case HudElement::quibPortrait: return impl_->characters[0].portrait.id;
  case HudElement::dorlPortrait: return impl_->characters[1].portrait.id;
  case HudElement::doughnuts: return impl_->doughnuts.icon ? impl_->doughnuts.icon->id : "";
  case HudElement::hooter: return impl_->hooter.icon ? impl_->hooter.icon->id : "";
  case HudElement::bag: return impl_->bag.icon ? impl_->bag.icon->id : "";
  default: break;
  }
  for (const ArcadeButton& b : impl_->arcade) {
    if (b.element == e) {
      // The slot remembers its last frame even after the surface was cleared, so the id counts
      // only while the sprite is attached. A fire button with the hooter reads "button.action=fire
      // hooter".
      const bool iconShown = b.icon.sprite->parent() == b.surface.get();
      return b.body.id + (iconShown ? " " + b.icon.id : "");
    }
  }
  return "";
}

} // namespace vrw::render
