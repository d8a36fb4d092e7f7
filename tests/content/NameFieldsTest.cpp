// The new player's name field and the players' list, as the shipped skin
// makes them, keep a name in the real font the same room from their left
// edge as the game's other boxes keep their text.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/EditBox.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/ListBoxControl.h"
#include "tests/content/ShippedContent.h"

using namespace content_test;

namespace name_fields_test {

// The room the game's boxes keep between their text and their sides: a
// string spot's 10 pixels, the plain tooltip's padding.
const int inner_margin = 10;

// The first column where the widget drawn with the name differs from it drawn
// without, or -1 when nothing differs.
int first_ink_column(Pax::Widget& widget, const std::function<void(bool)>& show_name) {
  Pax::MemoryImage pictures[2];
  for (int with = 0; with < 2; ++with) {
    show_name(with == 1);
    pictures[with].Create(widget.mWidth, widget.mHeight);
    pictures[with].Clear();
    Pax::Graphics g(&pictures[with]);
    widget.Draw(&g);
  }
  const uint32_t* a = pictures[0].GetBits();
  const uint32_t* b = pictures[1].GetBits();
  for (int x = 0; x < widget.mWidth; ++x)
    for (int y = 0; y < widget.mHeight; ++y)
      if (a[y * widget.mWidth + x] != b[y * widget.mWidth + x]) return x;
  return -1;
}

const std::vector<std::wstring> names = {L"\u0141ucja", L"\u0160\u0165\u011bp\u00e1n", L"\u00c9lo\u00efse",
                                         L"Wanda", L"\u0100\u0137is", L"\u041f\u0451\u0442\u0440"};

TEST_F(ShippedSkin, NameFieldAndPlayersListKeepTheInnerMarginBeforeAName) {
  corva::fw::skin()->load_resources("Common");
  for (const std::wstring& name : names) {
    SCOPED_TRACE(corva::narrow(name));
    corva::fw::EditBox field(nullptr, "root/new_user/edit");
    const int in_field = first_ink_column(field, [&](bool with) { field.set_text(with ? name : L""); });
    EXPECT_GE(in_field, inner_margin) << "the name field";

    corva::lumbrel::ListBoxControl list(nullptr, "root/select_user/list_box");
    const int in_list = first_ink_column(list, [&](bool with) {
      list.clear_lines();
      if (with) list.add_line(name);
    });
    EXPECT_GE(in_list, inner_margin) << "the players' list";
    // Both drew the name.
    EXPECT_GT(in_field, 0);
    EXPECT_GT(in_list, 0);
  }
}

}  // namespace name_fields_test
