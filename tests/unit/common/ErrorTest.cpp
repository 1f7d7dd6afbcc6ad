// The error type, its standard texts and the pass-over of a step's failure.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "brisvel/Error.h"
#include "brisvel/OneBasedList.h"
#include "common/IgnoreErrors.h"

namespace brisvel {
namespace {

// The error Raise threw, or nothing when it returned. Raise is called through a pointer the
// compiler cannot see through: a direct call to a [[noreturn]] function that returns would run on
// into whatever code follows the call instead of coming back here.
std::optional<Error> Raised(int32_t number, const std::string& source) {
    void (*volatile raise)(int32_t, const std::string&, const std::string&) = &Raise;
    try {
        raise(number, source, {});
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

TEST(Error, EmptyDescriptionTakesStandardText) {
    struct Case {
        int number;
        const char* text;
    } cases[] = {{5, "Invalid procedure call or argument"},
                 {6, "Overflow"},
                 {9, "Subscript out of range"},
                 {13, "Type mismatch"},
                 {53, "File not found"},
                 {91, "Object variable or With block variable not set"},
                 {429, "ActiveX component can't create object"},
                 {457, "This key is already associated with an element of this collection"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const std::optional<Error> e = Raised(c.number, "src");
        ASSERT_TRUE(e) << "Raise returned instead of throwing";
        EXPECT_EQ(e->Number(), c.number);
        EXPECT_EQ(e->Source(), "src");
        EXPECT_EQ(e->Description(), c.text);
    }
    Error own(1001, "CHashTable", "Invalid key");
    EXPECT_EQ(own.Description(), "Invalid key");
    EXPECT_STREQ(own.what(), "Invalid key");
}

TEST(Error, DescribeShowsNumberSourceAndDescription) {
    EXPECT_EQ(Describe(Error(5, "MyConduit", "Bad data")), "5 (MyConduit) Bad data");
    EXPECT_EQ(Describe(Error(errFileNotFound, "cFileIO", "")), "53 (cFileIO) File not found");
    EXPECT_EQ(Describe(Error(errApplication, "", "no source")), "1001 () no source");
}

TEST(IgnoreErrors, PassesOverErrorsAndStandardExceptionsButNotOtherThrows) {
    int after = 0;
    EXPECT_FALSE(IgnoreErrors([&] {
        Raise(errFileNotFound, "step");
        ++after;
    }));
    EXPECT_FALSE(IgnoreErrors([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ(after, 0);  // the step ends at its failure
    EXPECT_TRUE(IgnoreErrors([&] { ++after; }));
    EXPECT_EQ(after, 1);
    // A throw of another type is a fault of the program: it is not passed over.
    EXPECT_THROW(IgnoreErrors([] { throw 42; }), int);
}

TEST(OneBasedList, EntryZeroIsEmptyAndBoundsRaise9) {
    OneBasedList<std::string> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Item(1), "a");
    EXPECT_EQ(list.Item(0), "");
    EXPECT_THROW(list.Item(2), Error);
    EXPECT_THROW(list.Item(-1), Error);
}

}  // namespace
}  // namespace brisvel
