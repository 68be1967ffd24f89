/*
 * Checks that a grid source answers the grid's questions from one vector of words. `Words` hands
 * out its public `words`, so the test changes the grid by assigning the vector and calling
 * `reloadData`. `WordTile` has to be registered before a cell is asked for, because the source
 * dequeues by the tile's identifier. The test then puts the grid's questions to the source itself
 * and compares the answers with the words.
 */
#include "App/Kit/ModelGridCell.h"

#include <gtest/gtest.h>

#include "Platform/UI/Controls.h"
#include "Platform/UI/UIDriver.h"

using namespace platform;

namespace {

// A tile of a word: as wide as ten points a letter, its label filled from the word.
class WordTile : public ModelGridCell<std::string> {
public:
    static constexpr const char* kReuseIdentifier = "word";
    explicit WordTile(std::string id) : ModelGridCell(std::move(id)) {
        label = std::make_shared<Label>(Rect{0, 0, 100, 20});
        contentView()->addSubview(label);
    }
    void configure(const std::string& word) override { label->setText(word); }
    static Size size(const std::string& word) { return {10.0 * static_cast<double>(word.size()), 20}; }
    std::shared_ptr<Label> label;
};

class Words : public ModelGridSource<WordTile> {
public:
    std::vector<std::string> words;
    const std::vector<std::string>& gridModels() const override { return words; }
};

TEST(ModelGridSource, ItemsCellsAndSizesComeFromTheModels) {
    ScopedUITestEnvironment env;
    auto source = std::make_shared<Words>();
    source->words = {"ab", "cdef", "g"};
    FlowLayout layout;
    auto grid = std::make_shared<CollectionView>(Rect{0, 0, 320, 200}, layout);
    Words::registerCells(*grid);
    grid->dataSource = source;
    grid->setDelegate(source);
    grid->reloadData();
    EXPECT_EQ(source->numberOfItemsInSection(*grid, 0), 3u);
    struct Case {
        std::size_t item;
        std::optional<Size> size;
    };
    // Item 3 is one past the last word, so `modelAt` gives null and the size is empty; "cdef" has
    // four letters, hence 40.
    for (const auto& c : {Case{0, Size{20, 20}}, Case{1, Size{40, 20}}, Case{2, Size{10, 20}}, Case{3, std::nullopt}})
        EXPECT_EQ(source->sizeForItemAtIndexPath(*grid, {0, c.item}), c.size) << c.item;
    const auto cell = std::dynamic_pointer_cast<WordTile>(source->cellForItemAtIndexPath(*grid, {0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label->text(), "cdef");
    // A reused tile shows its new word whole.
    source->words = {"xyz"};
    grid->reloadData();
    const auto again = std::dynamic_pointer_cast<WordTile>(source->cellForItemAtIndexPath(*grid, {0, 0}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label->text(), "xyz");
    // One word is left, so row 1, valid before the change, is now out of range.
    EXPECT_EQ(source->modelAt({0, 1}), nullptr);
}

}  // namespace
