/*
 * Parses a whole XML text with pugixml up front, flattens the tree into a list of start, text and
 * end items, and then hands them out one at a time. A reader can thus be tested without the real
 * pull parser, and a syntax error can be staged at a chosen item.
 */
#pragma once
// Test input for the readers of parser items: an XML text turned into the
// items the framework's pull parser delivers.

#include "corva/fw/Encoding.h"
#include "corva/fw/xml/XmlItems.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

class ItemsFromText : public corva::fw::xml::XmlItemSource {
 public:
  // `fail_after`: report a syntax error after that many items (-1: never).
  explicit ItemsFromText(const std::string& text, int fail_after = -1) : fail_after_(fail_after) {
    pugi::xml_document doc;
    // With pugixml's default options, text made only of white space leaves no node and so gives no
    // item.
    doc.load_string(text.c_str());
    walk(doc);
  }
  bool next(corva::fw::xml::XmlItem& item) override {
    // With fail_after 2, two items are delivered and the third call fails. The position stays put,
    // so further calls give the same answer.
    if (position_ >= items_.size() || static_cast<int>(position_) == fail_after_) {
      failed_ = static_cast<int>(position_) == fail_after_;
      return false;
    }
    item = items_[position_++];
    return true;
  }
  bool failed() const override { return failed_; }

 private:
  void walk(pugi::xml_node parent) {
    using corva::fw::xml::XmlItem;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (n.type() == pugi::node_pcdata) {
        XmlItem t;
        t.kind = XmlItem::text;
        t.value = corva::fw::from_utf8(n.value());
        items_.push_back(t);
        continue;
      }
      // CDATA sections are nodes of another type and give no item.
      if (n.type() != pugi::node_element) continue;
      XmlItem s;
      s.kind = XmlItem::start;
      s.value = corva::fw::from_utf8(n.name());
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        s.attributes.emplace_back(corva::fw::from_utf8(a.name()), corva::fw::from_utf8(a.value()));
      items_.push_back(s);
      // Children go between the start and end items: <a>t</a> gives start a, text t, end a.
      walk(n);
      XmlItem e;
      e.kind = XmlItem::end;
      e.value = s.value;
      items_.push_back(e);
    }
  }

  std::vector<corva::fw::xml::XmlItem> items_;
  size_t position_ = 0;
  int fail_after_;
  bool failed_ = false;
};
