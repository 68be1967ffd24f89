#pragma once
// The class address books of the attendance-and-news tabs. A parent sees the teachers and the
// children of the own class as a grid; staff see the school's classes, one opening at a time
// to show its teachers and children. A tap on a person dials through the platform's address
// policy (a phone number only).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TableView.h"

// The parent's grid: section 0 the teachers, section 1 the children when the book has both.
class TongxunluViewController : public AppScreen<TongxunluViewController>,
                                public platform::CollectionViewDataSource,
                                public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "TongxunluViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void GetData();

    std::size_t sectioncot() const { return sectioncot_; }
    const std::vector<answers::Person>& infoMArr_tec() const { return teachers_; }
    const std::vector<answers::Person>& infoMArr_stu() const { return children_; }
    std::shared_ptr<platform::CollectionView> CollectionView() const { return grid_; }

    std::size_t numberOfSections(platform::CollectionView&) override { return sectioncot_; }
    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t section) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    std::shared_ptr<platform::View> viewForSupplementaryElement(platform::CollectionView& grid, const std::string& kind,
                                                                const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;

private:
    void showBook(const backend::BackendAnswer& answer);
    const std::vector<answers::Person>& section(std::size_t s) const { return s == 0 ? teachers_ : children_; }

    std::vector<answers::Person> teachers_, children_;
    std::size_t sectioncot_ = 0;
    std::shared_ptr<platform::CollectionView> grid_;
};

// The staff list: one section per class; the open class shows one row with its people.
class TongxunlubanjiliebiaoViewController : public AppScreen<TongxunlubanjiliebiaoViewController>,
                                            public platform::TableViewDataSource,
                                            public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "TongxunlubanjiliebiaoViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void GetData();
    void GettongxunData();
    void SingleTap(std::size_t section);
    // The action of a person's button: 100 + i a teacher, 200 + i a child.
    void calltellBtnClick(int tag);

    // (⌈teachers ÷ 2⌉ + ⌈children ÷ 2⌉) × 100 + 60.
    static double rowHeight(std::size_t teachers, std::size_t children);

    std::shared_ptr<platform::TableView> TableView() const { return table_; }
    const std::vector<answers::SchoolClass>& infoArr() const { return classes_; }
    bool isOpen(std::size_t section) const { return showDic_.count(std::to_string(section)) > 0; }
    const std::vector<answers::Person>& laoshiMArr() const { return teachers_; }
    const std::vector<answers::Person>& xueshengMArr() const { return children_; }

    std::size_t numberOfSections(platform::TableView&) override { return classes_.size(); }
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    double heightForHeaderInSection(platform::TableView&, std::size_t) override { return 50; }
    double heightForFooterInSection(platform::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::View> viewForFooterInSection(platform::TableView& table, std::size_t section) override;

private:
    void showClasses(const backend::BackendAnswer& answer);
    void showBook(const backend::BackendAnswer& answer);
    void fillRow(platform::View& content);
    double addPeople(platform::View& content, const std::vector<answers::Person>& people, double top, int firstTag);

    std::shared_ptr<platform::TableView> table_;
    std::vector<answers::SchoolClass> classes_;
    std::optional<platform::Json> alltongcunArr_;
    std::map<std::string, std::string> showDic_;
    std::size_t didSection_ = 0;
    std::size_t newdidSection_ = 0;
    std::vector<answers::Person> teachers_, children_;
};
