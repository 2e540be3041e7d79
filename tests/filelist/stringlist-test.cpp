/*
 * Checks TStringList, which keeps texts in insertion order, each with or without a
 * TCustomSearchRecObj. Add appends, Count, Strings and Objects read entries back by index, and a
 * bad index throws std::out_of_range. The tests cover twenty thousand mixed entries, empty, binary
 * and repeated texts, and moves that leave the source empty and usable.
 */
#include "filelist/StringList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace tavelin {
namespace {

// Every field is derived from the index, so the reading loop can rebuild the expected record. That
// is size index × 1000, time index + 7, attributes index % 64 and identity {index, index + 1}.
TCustomSearchRecObj recordFor(std::size_t index) {
    return {static_cast<std::int64_t>(index) * 1000,
            FileTime::FromInt64(static_cast<std::int64_t>(index) + 7),
            static_cast<std::uint32_t>(index % 64),
            {index, index + 1}};
}

// Every 97th index gives 5000 to 5002 letters, the others 0 to 60, and the index's digits make
// each text unique. For example, 0 gives 5000 'a's then "0".
std::string textFor(std::size_t index) {
    // Lengths vary from empty to several kilobytes, so texts cross every block size.
    return std::string(index % 97 == 0 ? 5000 + index % 3 : index % 61,
                       static_cast<char>('a' + index % 26)) +
           std::to_string(index);
}

TEST(TStringList, KeepsEveryTextAndRecordInOrderAcrossBlocks) {
    TStringList list;
    constexpr std::size_t count = 20'000;
    for (std::size_t i = 0; i < count; ++i) {
        // Every third entry is added without a record, so Objects must return a null pointer for
        // it.
        if (i % 3 == 0)
            list.Add(textFor(i));
        else
            list.Add(textFor(i), recordFor(i));
    }
    ASSERT_EQ(list.Count(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(list.Strings(i), textFor(i)) << i;
        const TCustomSearchRecObj* record = list.Objects(i);
        if (i % 3 == 0) {
            ASSERT_EQ(record, nullptr) << i;
        } else {
            ASSERT_NE(record, nullptr) << i;
            EXPECT_EQ(record->ListedSize, recordFor(i).ListedSize);
            EXPECT_EQ(record->ListedLastWrite, recordFor(i).ListedLastWrite);
            EXPECT_EQ(record->ListedAttributes, recordFor(i).ListedAttributes);
            EXPECT_EQ(record->ListedIdentity, recordFor(i).ListedIdentity);
        }
    }
}

TEST(TStringList, EmptyAndBinaryTextsAndRepeats) {
    TStringList list;
    const std::string binary("a\0b\n\xFF", 5);
    list.Add("");
    list.Add(binary);
    list.Add("same");
    list.Add("same");
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Strings(0), "");
    EXPECT_EQ(list.Strings(1), binary);
    EXPECT_EQ(list.Strings(2), list.Strings(3));
}

TEST(TStringList, IndexOutOfRangeIsAnError) {
    TStringList list;
    EXPECT_THROW(list.Strings(0), std::out_of_range);
    list.Add("x");
    EXPECT_THROW(list.Objects(1), std::out_of_range);
}

TEST(TStringList, MovedListKeepsItsEntriesAndTheSourceStartsAfresh) {
    TStringList source;
    source.Add("first", recordFor(1));
    // After the move the source must report Count 0 and still accept new entries.
    TStringList target(std::move(source));
    EXPECT_EQ(target.Strings(0), "first");
    EXPECT_EQ(target.Objects(0)->ListedSize, 1000);
    EXPECT_EQ(source.Count(), 0u);
    source.Add("again");
    EXPECT_EQ(source.Strings(0), "again");

    TStringList assigned;
    assigned.Add("old");
    assigned = std::move(target);
    ASSERT_EQ(assigned.Count(), 1u);
    EXPECT_EQ(assigned.Strings(0), "first");
}

} // namespace
} // namespace tavelin
