/*
 * Checks VariantFast, whose copies share reference-counted contents drawn from pools. Values come
 * from wire forms or are built in code. The tests then look at what they write back, at the
 * addresses of their contents and at how many pool slots are in use. Elements read from wire form
 * are unpacked when they are asked for, so several tests check that this stays unseen by other
 * holders and other threads. The fixture compares the number of live objects before and after each
 * test.
 */
#include <functional>

#include "DuviFramework/Utilities/Storage/VariantSamples.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantPools.h"
#include "Support/HeapCalls.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

// Built before main, and destroyed after it, as a host's own global would be.
const VariantFast gHostGlobal(42);

// A test fails here if it leaves contents behind, as a cycle would.
class FastVariant : public testing::Test {
protected:
    // Runs after the test body, when the test's own values are gone, so a difference means that
    // contents are still held somewhere.
    ~FastVariant() override { EXPECT_EQ(CountLiveObjects(), mLiveAtStart); }

    // Slots in use are all slots less the free ones, summed over the pool of contents and the pool
    // of value objects.
    static u32 CountLiveObjects() {
        return gVariantContentsPool.GetSlotCount() - gVariantContentsPool.GetFreeCount() +
               gVariantExPool.GetSlotCount() - gVariantExPool.GetFreeCount();
    }

    static VariantFast Fast(const Bytes& form) { return Read<VariantFast>(form); }

    // Set while the fixture is constructed, before the test body can make a value.
    const u32 mLiveAtStart = CountLiveObjects();
};

TEST_F(FastVariant, MayBeAGlobal) {
    EXPECT_EQ(gHostGlobal.GetInt32(), 42);
    // A value without contents refers to the one global default object and takes nothing from the
    // pool.
    EXPECT_EQ(&gDefaultVariantFast.GetValueObject(), &gDefaultVariantEx);
}

TEST_F(FastVariant, SettersReusePooledStorage) {
    VariantFast value(1);
    value.SetInt32(2);
    EXPECT_EQ(Support::CountHeapCalls([&] { value.SetDouble(3); }), 0);
    // Text needs a buffer of its own, so this call does reach the heap. It also proves that the
    // counter works.
    EXPECT_GT(Support::CountHeapCalls([&] { value.SetString("text"); }), 0);
}

TEST_F(FastVariant, PassingASetOnMakesNoObjectsForItsEntries) {
    const Bytes form = Wire::Array(std::vector(100, Wire::Entry(Float(1), 2)));
    const VariantFast read = Fast(form);
    VariantBase base;
    const VariantFast converted(read.CopyTo(base));
    EXPECT_EQ(converted.GetCount(), 100u);
    EXPECT_EQ(Written(converted), form);
    // One object each for read and converted. The 100 entries stay in wire form through copying,
    // counting and writing, as unpacking them would raise the number.
    EXPECT_EQ(CountLiveObjects(), mLiveAtStart + 2);
}

TEST_F(FastVariant, ReadingASetLeavesThePoolInOrder) {
    const struct {
        const char* why;
        Bytes value;
    } cases[] = {
        {"a scalar", Float(1)},
        {"a short array, unpacked along with its entry", Ints({1, 2})},
        {"an array of arrays", Wire::Array({Ints({1})})},
    };
    for (const auto& [why, value] : cases) {
        SCOPED_TRACE(why);
        const Bytes form = Wire::Array(std::vector(100, Wire::Entry(value, 2)));
        // Each call reads the set, unpacks its entries and destroys it on return. The second call
        // meets the same addresses only if the first gave its slots back in a matching order.
        const auto readAddresses = [&] {
            const VariantFast set = Fast(form);
            std::vector<const void*> addresses;
            for (u32 i = 0; i < set.GetCount(); ++i)
                addresses.push_back(set.GetAt(i).GetAt(0).GetContents().Get());
            return addresses;
        };
        EXPECT_EQ(readAddresses(), readAddresses());
    }
}

// The pool hands out the block that came back last first, so what comes from it next shows the
// order in which a value gave its contents back.
TEST_F(FastVariant, DestroyingAValueGivesItsContentsBackInTheOrderOfTheirDestructors) {
    using Path = std::vector<u32>;
    const auto array = [](std::initializer_list<VariantFast> items) {
        return VariantFast(items.begin(), static_cast<u32>(items.size()));
    };
    const auto build = [&] {
        // Written as a tree this is [[1, [2, 3]], 4, [[5]]], ten contents in all with the arrays.
        // A Path lists the indices from the root, so {0, 1, 0} is the 2 and {} is the whole value.
        return array({array({VariantFast(1), array({VariantFast(2), VariantFast(3)})}),
                      VariantFast(4), array({array({VariantFast(5)})})});
    };
    const Bytes form = Written(build());

    // An array goes after its elements. Built elements go first to last, as their array lets them
    // go; those read from wire form last to first, as delete[] does.
    const struct {
        const char* why;
        std::function<VariantFast()> make;
        std::vector<Path> order;
    } cases[] = {
        {"built",
         build,
         {{0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1}, {0}, {1}, {2, 0, 0}, {2, 0}, {2}, {}}},
        {"read",
         [&] { return Fast(form); },
         {{2, 0, 0}, {2, 0}, {2}, {1}, {0, 1, 1}, {0, 1, 0}, {0, 1}, {0, 0}, {0}, {}}},
    };
    for (const auto& [why, make, order] : cases) {
        SCOPED_TRACE(why);
        VariantFast value = make();
        // Addresses are noted while the value is alive. Each element lets go of its share at the
        // end of its round, so value is the last holder when it is cleared.
        std::vector<const void*> expected;
        for (const Path& path : order) {
            VariantFast element = value;
            for (const u32 index : path)
                element = element.GetAt(index);
            expected.push_back(element.GetContents().Get());
        }
        value.Clear();

        // The values stay in this list so that each new one has to take another block.
        std::vector<VariantFast> later;
        later.reserve(order.size());
        // The first block handed out is the last one given back. Inserting each address at the
        // front therefore restores the order in which they were released.
        std::vector<const void*> reused;
        for (u32 i = 0; i < order.size(); ++i)
            reused.insert(reused.begin(), later.emplace_back(1).GetContents().Get());
        EXPECT_EQ(reused, expected);
    }
}

TEST_F(FastVariant, ElementsAreSharedAndOutliveTheirArray) {
    VariantFast array = Fast(Wire::Array({Wire::Array({Wire::Text("a")}), Wire::Empty()}));
    const VariantFast inner = array.GetAt(0);
    EXPECT_EQ(array.GetAt(0).GetContents(), inner.GetContents());
    VariantFast out(1);
    // The element exists but is empty, which gives E_INVALIDARG, and what out held before is
    // cleared.
    EXPECT_EQ(array.GetAt(1, out), E_INVALIDARG);
    EXPECT_TRUE(out.IsEmpty());
    array.Clear();
    // The inner array holds its own reference, so it and its text remain after the outer one is
    // gone.
    EXPECT_STREQ(inner.GetAt(0).GetString(), "a");
}

TEST_F(FastVariant, ArrayReadsAsTheEmptyValue) {
    const VariantFast array = Fast(Ints({1}));
    u32 size = 1;
    // The getters for single values treat an array as empty: no data, a size set to zero, and
    // false. ToXML follows them, although ToString would list the elements.
    EXPECT_EQ(array.GetData(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(array.GetBool());
    EXPECT_EQ(array.ToXML(), L"&lt;empty&gt;");
}

TEST_F(FastVariant, RoundsBeforeJudgingTheSign) {
    // -0.4 rounds to zero, which is not negative. A plain value judges the same number without
    // rounding.
    EXPECT_FALSE(Fast(Float(-0.4f)).IsNegative());
    EXPECT_TRUE(Read(Float(-0.4f)).IsNegative());
}

TEST_F(FastVariant, WritesATrueBoolAsOne) {
    // The byte 2 reads as true, and writing it gives 1, not the byte that came in.
    EXPECT_EQ(Written(Fast(Form(1, {2}))), Wire::Bool(true));
}

TEST_F(FastVariant, ContentsThatHoldTheEmptyValueGoWhenTheTypeIsAsked) {
    VariantFast value;
    EXPECT_TRUE(value.SetScalarValue(VariantEx()));
    // Contents exist although they hold nothing, and IsEmpty does not look inside them. After the
    // value has been shared and compared they are gone, and it returns true.
    EXPECT_FALSE(value.IsEmpty());
    VariantFast shared;
    EXPECT_TRUE(ShareVariant(value, shared).IsEmpty());
    EXPECT_TRUE(value == shared);
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(FastVariant, ContentsThatHoldTheEmptyValueCompareAsTheyAreEqual) {
    // == drops such contents, so each comparison gets values of its own.
    using Maker = std::function<VariantFast()>;
    const Maker held = [] {
        VariantFast value;
        value.SetScalarValue(VariantEx());
        return value;
    };
    const Maker empty = [] { return VariantFast(); };
    const Maker zero = [] { return VariantFast(0); };
    // The returned function keeps its own copy of the maker and builds a new element on each call.
    const auto inArray = [](const Maker& element) -> Maker {
        return [element] {
            const VariantFast item = element();
            return VariantFast(&item, 1);
        };
    };
    // Contents that hold the empty value equal a value without contents, but not when both are
    // elements: there the one with contents comes later, hence 1.
    const std::tuple<const char*, Maker, Maker, i32> cases[] = {
        {"the empty value", held, empty, 0},
        {"another like it", held, held, 0},
        {"a number", held, zero, -1},
        {"an element like it", inArray(held), inArray(held), 0},
        {"a missing element", inArray(held), inArray(empty), 1},
        {"an element that is a number", inArray(held), inArray(zero), -1},
    };
    for (const auto& [why, makeA, makeB, order] : cases) {
        SCOPED_TRACE(why);
        // Swapping the operands must reverse the sign, and == must agree with an order of 0 in
        // both directions.
        EXPECT_EQ(makeA().Compare(makeB()), order);
        EXPECT_EQ(makeB().Compare(makeA()), -order);
        EXPECT_EQ(makeA() == makeB(), order == 0);
        EXPECT_EQ(makeB() == makeA(), order == 0);
    }
}

TEST_F(FastVariant, TakesItsOwnValueObject) {
    VariantFast value = Fast(Wire::Text("own"));
    // The source belongs to the very contents that the assignment replaces, so it has to outlive
    // them until it is copied.
    EXPECT_EQ(value.Assign(value.GetValueObject()), kVariantString);
    EXPECT_EQ(value.AssignVariantEx(value.GetValueObject()), kVariantString);
    EXPECT_STREQ(value.GetString(), "own");
}

TEST_F(FastVariant, ChangingAnElementLeavesOtherHoldersAlone) {
    VariantFast array = Fast(Ints({1, 2}));
    array.SetAt(0, VariantFast(3));
    EXPECT_EQ(Written(array), Ints({3, 2}));

    const VariantFast copy(array);
    // Index 3 lies past the end of two elements, so the array grows to four and index 2 is left
    // empty. The copy shares the old contents and must stay at two.
    array.SetAt(3, VariantFast(4));
    const VariantFast outer(&array, 1);
    // By now outer shares the four elements. This change and the append go to contents of array's
    // own, so outer still sees index 2 empty.
    array.SetAt(2, VariantFast(5));
    EXPECT_EQ(array.AppendItem(VariantFast(6)), 4);
    EXPECT_EQ(Written(array), Ints({3, 2, 5, 4, 6}));
    EXPECT_EQ(Written(copy), Ints({3, 2}));
    EXPECT_EQ(Written(outer.GetAt(0)),
              Wire::Array({Wire::Int32(3), Wire::Int32(2), Wire::Empty(), Wire::Int32(4)}));

    VariantFast scalar(7);
    // An array with this index would need a count one above the 32-bit maximum. The scalar is
    // still 7 afterwards, as the next call shows.
    EXPECT_THROW(scalar.SetAt(UINT32_MAX, copy), std::bad_alloc);
    // The scalar turns into an array whose index 0 is empty, as its old value is not kept there.
    // The argument is the same object, so its 7 must be held before the change.
    scalar.SetAt(1, scalar);
    EXPECT_EQ(Written(scalar), Wire::Array({Wire::Empty(), Wire::Int32(7)}));
}

TEST_F(FastVariant, AppendsToArraysAndTheEmptyValueOnly) {
    VariantFast value;
    EXPECT_EQ(value.AppendItem(value), 0);
    // The value is added as it was before the call, [empty]. A reference to itself would be a
    // cycle and never be freed.
    EXPECT_EQ(value.AppendItem(value), 1);
    EXPECT_EQ(Written(value), Wire::Array({Wire::Empty(), Wire::Array({Wire::Empty()})}));

    Array<VariantFast> items;
    value.Clear();
    // An empty range still turns the empty value into an empty array, and the result is 1. With
    // three items below, the result is 2, the index of the last one.
    EXPECT_EQ(value.AppendItems({items.ConstBegin(), items.ConstEnd()}), 1);
    EXPECT_EQ(Written(value), Ints({}));
    CopyVariantElements(Fast(Ints({1, 2, 3})), items);
    EXPECT_EQ(value.AppendItems({items.ConstRBegin(), items.ConstREnd()}), 2);
    EXPECT_EQ(Written(value), Ints({3, 2, 1}));

    value.SetInt32(7);
    // Appending would mean giving up the 7, so the call is refused and the value is left as it
    // was.
    EXPECT_EQ(value.AppendItem(value), E_INVALIDARG);
    EXPECT_EQ(value.AppendItems({items.ConstBegin(), items.ConstEnd()}), E_INVALIDARG);
    EXPECT_EQ(value.GetInt32(), 7);
}

TEST_F(FastVariant, ItemsOfOtherClassesOverwriteTheFrontOnly) {
    // Every pointer below leads to this one object, so a setter may be given a count of 1 at most.
    const auto ex = Read<VariantEx>(Wire::Int32(9));
    const VariantEx* const exPointer = &ex;
    const VariantBase* const basePointer = &ex;
    const IVariant* const anyPointer = &ex;
    const std::function<void(VariantFast&, u32)> setters[] = {
        [&](VariantFast& v, u32 count) { v.SetArrayFromVariants(&anyPointer, count); },
        [&](VariantFast& v, u32 count) { v.SetArray(&basePointer, count); },
        [&](VariantFast& v, u32 count) { v.SetArray(basePointer, count); },
        [&](VariantFast& v, u32 count) { v.SetArray(&exPointer, count); },
        [&](VariantFast& v, u32 count) { v.SetArray(exPointer, count); },
    };
    for (const auto& set : setters) {
        VariantFast value;
        set(value, 0);
        EXPECT_TRUE(value.IsEmpty());
        value = Fast(Ints({1, 2}));
        set(value, 1);
        // One item replaces index 0 and leaves the 2 in place. The setters in the next test
        // replace the whole array instead.
        EXPECT_EQ(Written(value), Ints({9, 2}));
    }
}

TEST_F(FastVariant, CollectionsMakeANewArray) {
    VariantFast value = Fast(Ints({1, 2, 3}));
    Array<const VariantFast*> fastItems;
    fastItems.AppendItem(&value);
    // The only item is the target itself. Its old array becomes the single element of the new one,
    // without a cycle.
    EXPECT_EQ(Written(value.SetArray(fastItems)), Wire::Array({Ints({1, 2, 3})}));

    const VariantEx exValues[] = {Read<VariantEx>(Wire::Int32(4)), Read<VariantEx>(Ints({5}))};
    Array<const VariantEx*> exItems;
    for (const VariantEx& item : exValues)
        exItems.AppendItem(&item);
    // A VariantEx that holds an array arrives as an empty element, while the number is taken over.
    EXPECT_EQ(Written(value.SetArray(exItems)), Wire::Array({Wire::Int32(4), Wire::Empty()}));

    Array<VariantFast> items;
    items.AppendItem(VariantFast(6));
    EXPECT_EQ(Written(value.SetArray({items.ConstBegin(), items.ConstEnd()})), Ints({6}));
}

TEST_F(FastVariant, GetArrayGivesAWindow) {
    // Each case is first index, count, expected result and elements. A count of -1 takes the rest,
    // and one that is too large is cut to it. Starting at 3, just past the last element, gives an
    // empty window and the result 1.
    const std::tuple<u32, i32, i32, Bytes> cases[] = {
        {0, -1, 0, Ints({1, 2, 3})}, {1, 5, 0, Ints({2, 3})}, {1, 1, 0, Ints({2})},
        {1, 0, 0, Ints({})},         {3, -1, 1, Ints({})},
    };
    for (const auto& [first, count, result, window] : cases) {
        Array<VariantFast> out;
        out.AppendItem(Fast(Ints({1, 2, 3})));
        // The source is an element of the list that is to receive the window, so it must be held
        // while the list is refilled.
        EXPECT_EQ(out.At(0).GetArray(out, first, count), result);
        EXPECT_EQ(Written(VariantFast(out.GetData(), out.GetCount())), window);
    }
}

TEST_F(FastVariant, ElementsConvertOneByOne) {
    const Bytes form = Wire::Array({Wire::Text("a"), Wire::Empty(), Ints({}), Ints({1})});
    Array<VariantEx> items;
    VariantFast::FlattenElements(Fast(form).GetContents(), items);
    EXPECT_EQ(Written(VariantEx().SetArray(items.GetData(), items.GetCount())), form);
    // Contents that are no array count as a list of one element.
    VariantFast::FlattenElements(VariantFast(7).GetContents(), items);
    EXPECT_EQ(Written(VariantEx().SetArray(items.GetData(), items.GetCount())), Ints({7}));

    VariantFast out;
    EXPECT_EQ(VariantFast::AssignElementOf(Read(form), 3, out), 0);
    EXPECT_EQ(Written(out), Ints({1}));
    // An index past the end succeeds and gives the empty value. Only a source that is no array is
    // an error.
    EXPECT_EQ(VariantFast::AssignElementOf(Read(form), 4, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(VariantFast::AssignElementOf(Read(Wire::Int32(1)), 0, out), E_INVALIDARG);
}

TEST_F(FastVariant, OrdersArraysLastAndTheShorterFirst) {
    // Scalars come before arrays, and a shorter array before a longer one whatever they hold, so
    // {0, 0, 0} is last. Arrays of equal length are compared element by element.
    ExpectAscending<VariantFast>({Wire::Empty(), Wire::Int32(9), Ints({}),
                                  Wire::Array({Wire::Empty()}), Ints({9}), Wire::Array({Ints({})}),
                                  Ints({1, 2}), Ints({1, 3}), Ints({0, 0, 0})});
}

TEST_F(FastVariant, MalformedStringSpoilsOnlyItsOwnLine) {
    const VariantFast array = Fast(Wire::Array({Wire::Text("a\xFF"), Wire::Text("\xC3\xA9")}));
    // The bad byte ends the text of element 0, but the line break and the next element follow as
    // usual. A level of -1 indents as ToString does.
    EXPECT_EQ(array.ToNarrowStringIndented(-1).GetView(), "array(2):\n  [0] a\n  [1] \xC3\xA9");
}

TEST_F(FastVariant, PrivateContentsShareNothing) {
    const Bytes form = Wire::Array({Wire::Empty(), Wire::Array({Wire::Text("a")})});
    VariantFast value = Fast(form);
    const VariantFast leaf = value.GetAt(1).GetAt(0);
    // The leaf lies two levels down, so Contains searches the arrays inside as well. As leaf is a
    // second holder of it, the tree is not exclusive.
    EXPECT_TRUE(value.GetContents()->Contains(leaf.GetContents().Get()));
    EXPECT_FALSE(value.GetContents()->IsExclusive());

    const RCPtr<LVariantContents> copy = MakeRC<LVariantContents>();
    // Copies every level, so the result equals the source but has no other holder anywhere in it.
    copy->CopyFrom(value.GetContents());
    EXPECT_TRUE(copy->IsEqual(value.GetContents().Get()));
    EXPECT_TRUE(copy->IsExclusive());

    EXPECT_EQ(value.MakeContentsPrivate(), 0);
    EXPECT_FALSE(value.GetContents()->Contains(leaf.GetContents().Get()));
    EXPECT_TRUE(value.GetContents()->IsExclusive());
    // These are pointers, so the check compares addresses: even the text has a buffer of its own
    // now.
    EXPECT_NE(value.GetAt(1).GetAt(0).GetString(), leaf.GetString());
    EXPECT_EQ(Written(value), form);
}

TEST_F(FastVariant, ThreadsThatUnpackOneArrayTogetherSeeTheSameElements) {
    constexpr int kThreads = 4;
    constexpr int kArrays = 2'000;
    const Bytes form = Wire::Array({Ints({1, 2, 3}), Wire::Text("a")});
    std::vector<VariantFast> arrays;
    for (int i = 0; i < kArrays; ++i)
        arrays.push_back(Fast(form));

    // Each thread appends to its own list, so the lists need no lock.
    std::vector<const void*> seen[kThreads];
    Support::RunOnThreads(kThreads, [&](int thread) {
        // The copy shares its contents with the other threads, and the first read of an element
        // unpacks them. Whichever thread gets there first, all must see the same objects.
        for (VariantFast copy : arrays) {
            seen[thread].push_back(copy.GetAt(0).GetAt(2).GetContents().Get());
            // Changing the shared array gives this copy contents of its own, so no other thread
            // sees the number.
            copy.SetAt(0, VariantFast(thread));
            EXPECT_EQ(Written(copy), Wire::Array({Wire::Int32(thread), Wire::Text("a")}));
        }
    });
    // The originals in arrays keep the unpacked elements alive, so equal addresses mean the same
    // element and not a slot used again.
    EXPECT_THAT(seen, testing::Each(testing::Eq(seen[0])));
    EXPECT_EQ(Written(arrays.back()), form);
}

}  // namespace
}  // namespace Duvi
