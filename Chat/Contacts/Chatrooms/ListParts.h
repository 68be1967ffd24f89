#pragma once
// What the chatroom lists and the public-group list share: the list table (below the bars, no
// separators, white), the back button and the rows (a picture and a text), their search results'
// too (the search itself is chatui::SearchDisplay). Main thread only.

#include <memory>
#include <string>

#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace chatroomlists {

inline constexpr double kRowHeight = 50;
inline constexpr const char* kRowIdentifier = "GroupCell";
inline constexpr const char* kRowImage = "groupPublicHeader";

// A pushed list's left bar button: 44 by 44, the picture "back", popping the navigation.
void addBackButton(platform::ViewController& screen);
// The list's table over the screen's whole view, the screen its source and delegate.
std::shared_ptr<platform::TableView> addListTable(platform::ViewController& screen,
                                                  const std::shared_ptr<platform::TableViewDataSource>& source,
                                                  const std::shared_ptr<platform::TableViewDelegate>& delegate);
// A list row: the cell of the chat lists with a picture and a text.
platform::TableViewCellPtr listCell(platform::TableView& table, const std::string& identifier,
                                    const std::string& image, const std::string& text);

// A search result's cell: the list row with the row's picture and name.
platform::TableViewCellPtr searchResultCell(platform::TableView& table, const std::string& image,
                                            const std::string& name);

}  // namespace chatroomlists
