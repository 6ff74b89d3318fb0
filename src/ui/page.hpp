#pragma once

// What a dialog shows, as plain data: the menu logic builds a Page from the game's state and
// the UI layer lays it out and draws it. Nothing here knows about GL, the store or the game,
// so pages can be built and checked headless.
//
// Texts are Markdown (the game's dialect: emphasis, strong, lists, headings, and the image
// syntax that places a game sprite inline, "![](texture-crown_viduradez?float-right)").
// Private-use glyphs of the game's font are written as their UTF-8 characters.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrw::ui {

// Named colours of a theme; the UI layer maps them through the current theme's palette.
enum class Tone : std::uint8_t {
  normal,    // body text
  dim,       // disabled items, secondary text
  highlight, // focused items, headings
  warning,   // "Again to exit", values not in a switch's list
  on,        // an on/off switch that is on
  off,       // an on/off switch that is off
  multi0,    // the four colour schemes of a multi-value switch, by value index modulo 4
  multi1,
  multi2,
  multi3,
  quib, // a character's own colour, for names in the flow dialogs
  dorl,
};

// Letter-by-letter colouring ("a Tessarel game", the rank, "EMPEROR"): each code point takes
// the next colour of the cycle.
struct Rainbow {
  std::vector<std::uint32_t> colours;      // 0xRRGGBB
  std::optional<std::size_t> letters = {}; // only the first ones ("CRT TV Effect"); all when absent
  bool operator==(const Rainbow&) const = default;
};

struct TextStyle {
  bool doubleWidth = false;
  bool doubleHeight = false;
  bool outline = false;
  Tone tone = Tone::normal;
  std::optional<std::uint32_t> colour; // 0xRRGGBB, overrides tone
  std::optional<Rainbow> rainbow;      // overrides both
  bool flashing = false;               // blinks on and off ("LOADING", the version warning)
  bool operator==(const TextStyle&) const = default;
};

// A run of Markdown drawn with one base style.
struct RichText {
  std::string markdown;
  TextStyle style;
  bool operator==(const RichText&) const = default;
};

struct OnOffSwitch {
  bool on = false;
  bool operator==(const OnOffSwitch&) const = default;
};

// Shows labels[index]; index < 0 means the value is not among the labels and `unknownValue`
// is shown as it is in the warning tone.
struct MultiSwitch {
  std::vector<std::string> labels;
  int index = 0;
  std::string unknownValue;
  bool operator==(const MultiSwitch&) const = default;
};

// Plain text in a style of its own, for values made of differently coloured parts.
struct StyledRun {
  std::string text;
  TextStyle style;
  bool operator==(const StyledRun&) const = default;
};

// Free text on the right: the keys assigned to an action, a preset's name.
struct ValueText {
  RichText text;
  // When not empty, drawn instead of `text`: one entry per input, separated by a space.
  std::vector<std::vector<StyledRun>> inputs;
  bool cursor = false; // a flashing block cursor after the value (an input being assigned)
  bool operator==(const ValueText&) const = default;
};

using ItemValue = std::variant<std::monostate, OnOffSwitch, MultiSwitch, ValueText>;

struct MenuItem {
  std::string id;
  RichText label;
  // Left-hand content; absent means the default pointer glyph (U+E020, U+E021 focused,
  // U+E022 focused on a back item).
  std::optional<RichText> leader;
  ItemValue value;
  std::vector<RichText> hint; // paragraphs below the label, always shown
  bool isBack = false;
  bool doubleHeight = false;
  bool doubleHeightWhenFocused = false;
  bool hidden = false;
  bool disabled = false;
  bool gapBefore = false; // half a row of space above
  // What selecting does when it is not the menus' own business: push a dialog, open an address
  // outside the game (an empty address does nothing).
  std::optional<std::string> subMenuId;
  std::optional<std::string> link;
  bool operator==(const MenuItem&) const = default;
};

// A block of text between items: headings, notes, paragraphs of Markdown.
struct TextBlock {
  RichText text;
  bool centred = false;
  bool operator==(const TextBlock&) const = default;
};

// A sprite (or animation) of the game on its own line, centred; name as in the Markdown
// directive ("texture-…" / "texture-animated-…").
struct SpriteBlock {
  std::string source;
  bool operator==(const SpriteBlock&) const = default;
};

using PageElement = std::variant<MenuItem, TextBlock, SpriteBlock>;

// The game's title in double height with Quib and Dorl standing in it, facing the pointer; each
// walks (and plays its walking sound) while the mouse is over it.
struct TitleHeading {
  std::string title;
  std::string quibSprite, quibWalkingSprite; // sprite references as in the Markdown directive
  std::string dorlSprite, dorlWalkingSprite;
  std::optional<RichText> subtitle;
  bool operator==(const TitleHeading&) const = default;
};

// The item the title bar's back entry has in focus and layout facts.
inline constexpr const char* titleBarBackItemId = "back";

enum class FrameSize : std::uint8_t {
  standard, // 256 x 192 game pixels, centred
  tall,     // the window's height less two blocks
  wide,     // the window's width less two blocks
  tallWide, // both
  fill,     // the whole window
  content,  // the content's own size
};

enum class Backdrop : std::uint8_t {
  none,
  goesBack, // clicking outside the frame goes back
};

// The scrolling actions over a page of text.
enum class ScrollStep : std::uint8_t { down, up, pageDown, pageUp, top, bottom };

struct Page {
  std::string menuId;
  // The title bar: the back item followed by the path, the last part the title in double
  // height. Empty path and no back item: no title bar.
  bool titleBar = false;
  std::vector<std::string> path;
  FrameSize frame = FrameSize::standard;
  Backdrop backdrop = Backdrop::none;
  bool black = false;                  // a black dialog (the crowns)
  bool errorBorder = false;            // the loading border round the frame (the error dialog)
  int columns = 1;                     // items alternate between this many columns
  std::optional<TitleHeading> heading; // above everything else
  std::vector<PageElement> elements;
  // A bar over the bottom of the frame while inputs are being assigned.
  std::optional<RichText> bottomBar;
  // Text shown under the items for the focused item (the end-the-game dialog's hints).
  std::optional<RichText> focusedHint;
  // A page of text: the scrolling actions move the text instead of the focus.
  bool textScrolls = false;
  bool operator==(const Page&) const = default;
};

} // namespace vrw::ui
