/*
 * Builds the interface's colour themes by looking up palette entries by name and storing them as
 * hex numbers. uiTheme picks one of three builders from the sprite option; each builder fills the
 * tone table through setTones and then sets the remaining colours one by one. Every call returns a
 * fresh theme, and no state is shared between them.
 */
#include "render/ui_theme.hpp"

#include "render/palette.hpp"

#include <initializer_list>
#include <string_view>

namespace vrw::render {

namespace {

using ui::Tone;

// Binds one palette so that a builder can write c("name"). The names are plain strings, so the
// compiler does not catch a misspelt one.
struct Picker {
  const Palette& palette;
  std::uint32_t operator()(std::string_view name) const { return toHex(palette.at(name)); }
};

// The enum value is the index, so the pairs may stand in any order; a tone listed twice keeps the
// later colour, and one left out keeps what the theme already held. A new tone therefore needs an
// entry in all three builders.
void setTones(ui::Theme& t, const Picker& c,
              std::initializer_list<std::pair<Tone, std::string_view>> tones) {
  for (const auto& [tone, name] : tones) {
    t.tones[static_cast<std::size_t>(tone)] = c(name);
  }
}

} // namespace

ui::Theme tessarelUiTheme() {
  const Picker c{tessarelPalette()};
  ui::Theme t;
  t.name = "Tessarel";
  setTones(t, c,
           {{Tone::normal, "white"},
            {Tone::dim, "lightGrey"},
            {Tone::highlight, "highlightBeige"},
            {Tone::warning, "lightBeige"},
            {Tone::on, "moss"},
            {Tone::off, "midRed"},
            {Tone::multi0, "pastelBlue"},
            {Tone::multi1, "moss"},
            {Tone::multi2, "pink"},
            {Tone::multi3, "highlightBeige"},
            {Tone::quib, "pastelBlue"},
            {Tone::dorl, "pink"}});
  t.background = c("pureBlack");
  t.border = c("metallicBlue");
  t.backdrop = c("pureBlack");
  t.heading = c("metallicBlue");
  t.strong = c("midRed");
  t.emphasis = c("moss");
  t.quote = c("moss");
  t.bullet = c("metallicBlue");
  t.rule = c("metallicBlue");
  t.preBackground = c("shadow");
  t.preText = c("white");
  t.stripes = {c("midRed"), c("pastelBlue"), c("highlightBeige"), c("metallicBlue")};
  return t;
}

// Several tones share a colour here, such as warning and off in redBasic, so colour alone does not
// tell them apart.
ui::Theme twoToneUiTheme() {
  const Picker c{twoTonePalette()};
  ui::Theme t;
  t.name = "two-tone";
  setTones(t, c,
           {{Tone::normal, "whiteBasic"},
            {Tone::dim, "whiteDimmed"},
            {Tone::highlight, "yellowBasic"},
            {Tone::warning, "redBasic"},
            {Tone::on, "greenBasic"},
            {Tone::off, "redBasic"},
            {Tone::multi0, "cyanBasic"},
            {Tone::multi1, "magentaBasic"},
            {Tone::multi2, "yellowBasic"},
            {Tone::multi3, "greenBasic"},
            {Tone::quib, "cyanBasic"},
            {Tone::dorl, "magentaBasic"}});
  t.background = c("blackBasic");
  t.border = c("blueBasic");
  t.backdrop = c("blackBasic");
  t.heading = c("cyanBasic");
  t.strong = c("redBasic");
  t.emphasis = c("greenBasic");
  t.quote = c("greenBasic");
  t.bullet = c("cyanBasic");
  t.rule = c("cyanBasic");
  t.preBackground = c("blueDimmed");
  t.preText = c("whiteBasic");
  t.stripes = {c("redBasic"), c("cyanBasic"), c("yellowBasic"), c("blueBasic")};
  // Only this builder sets the flag; the other two leave the theme's default.
  t.twoTone = true;
  return t;
}

// Unlike the other two themes, the background and the backdrop are different colours here.
ui::Theme pellishUiTheme() {
  const Picker c{pellishPalette()};
  ui::Theme t;
  t.name = "Pellish";
  setTones(t, c,
           {{Tone::normal, "warm1"},
            {Tone::dim, "grey1"},
            {Tone::highlight, "pink1"},
            {Tone::warning, "warm4"},
            {Tone::on, "warm3"},
            {Tone::off, "pink2"},
            {Tone::multi0, "cool2"},
            {Tone::multi1, "warm3"},
            {Tone::multi2, "pink1"},
            {Tone::multi3, "cool1"},
            {Tone::quib, "cool2"},
            {Tone::dorl, "pink2"}});
  t.background = c("cool4");
  t.border = c("cool2");
  t.backdrop = c("black");
  t.heading = c("cool2");
  t.strong = c("pink2");
  t.emphasis = c("warm3");
  t.quote = c("warm3");
  t.bullet = c("cool2");
  t.rule = c("cool2");
  t.preBackground = c("grey3");
  t.preText = c("warm1");
  t.stripes = {c("warm4"), c("cool2"), c("warm1"), c("pink2")};
  return t;
}

// The name is tested first, so an uncolourised Pellish option still gets the Pellish theme.
// Whatever matches neither test falls through to full colour.
ui::Theme uiTheme(const SpriteOption& option) {
  if (option.name == "Pellish") {
    return pellishUiTheme();
  }
  if (option.uncolourised) {
    return twoToneUiTheme();
  }
  return tessarelUiTheme();
}

} // namespace vrw::render
