/*
 * Assigns texts to the letter sections of a locale with ICU's alphabetic index. The constructor
 * builds the immutable index once and flattens its buckets into section titles and a table from
 * bucket number to section. A look-up then asks ICU for the bucket and reads the section from the
 * table.
 */
#include "Platform/Core/IndexedCollation.h"

#include <unicode/alphaindex.h>
#include <unicode/locid.h>

#include <stdexcept>

#include "Platform/Core/Dates.h"
#include "Platform/Core/IcuText.h"

namespace platform {

struct IndexedCollation::Impl {
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
    // Our section of each of ICU's buckets: its letter, or "#" for under-, in- and overflow.
    std::vector<std::size_t> sectionOfBucket;
    std::vector<std::string> titles;
};

IndexedCollation::IndexedCollation(std::string_view localeId) : impl_(std::make_unique<Impl>()) {
    const std::string id = localeId.empty() ? defaultLocaleId() : std::string(localeId);
    UErrorCode status = U_ZERO_ERROR;
    icu::AlphabeticIndex builder(icu::Locale::createFromName(id.c_str()), status);
    // The Latin letters always index, as they do for names written in pinyin or in English.
    builder.addLabels(icu::Locale::getEnglish(), status);
    impl_->index.reset(builder.buildImmutableIndex(status));
    // One check covers the steps above, since ICU calls do nothing once the status they are given
    // holds a failure.
    if (U_FAILURE(status) || !impl_->index) {
        throw std::runtime_error("no indexed collation for locale " + id);
    }
    std::vector<std::int32_t> others;
    for (std::int32_t i = 0; i < impl_->index->getBucketCount(); ++i) {
        const auto* bucket = impl_->index->getBucket(i);
        if (bucket->getLabelType() == U_ALPHAINDEX_NORMAL) {
            impl_->sectionOfBucket.push_back(impl_->titles.size());
            impl_->titles.push_back(icu_text::fromIcu(bucket->getLabel()));
        } else {
            // A placeholder, as the index of "#" is known only after the last letter. With 26
            // letters between an underflow and an overflow bucket, the table first reads 0, 0, 1
            // ... 25, 0, and the loop below turns both outer zeros into 26.
            impl_->sectionOfBucket.push_back(0);
            others.push_back(i);
        }
    }
    for (const auto i : others) impl_->sectionOfBucket[static_cast<std::size_t>(i)] = impl_->titles.size();
    impl_->titles.push_back("#");
}

IndexedCollation::~IndexedCollation() = default;
IndexedCollation::IndexedCollation(IndexedCollation&&) noexcept = default;
IndexedCollation& IndexedCollation::operator=(IndexedCollation&&) noexcept = default;

const std::vector<std::string>& IndexedCollation::sectionTitles() const { return impl_->titles; }

std::size_t IndexedCollation::sectionForString(std::string_view text) const {
    if (text.empty()) return otherSection();
    UErrorCode status = U_ZERO_ERROR;
    const auto bucket = impl_->index->getBucketIndex(icu_text::toIcu(text), status);
    // The bounds check keeps the table read valid.
    if (U_FAILURE(status) || bucket < 0 ||
        static_cast<std::size_t>(bucket) >= impl_->sectionOfBucket.size()) {
        return otherSection();
    }
    return impl_->sectionOfBucket[static_cast<std::size_t>(bucket)];
}

}  // namespace platform
