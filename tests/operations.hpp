// The six exported functions of each value type under one name per family, so
// that a test templated on the type can call them, and the value types as
// lists of types; all made from ZELARMT_TYPES.
#ifndef ZELARMT_TESTS_OPERATIONS_HPP
#define ZELARMT_TESTS_OPERATIONS_HPP

#include <concepts>
#include <type_traits>

#include "zelarmt.h"

namespace testing_operations {

template <class T>
struct Operations;

#define ZELARMT_TEST_OPERATIONS(name, listedTag)                                                                        \
    template <>                                                                                              \
    struct Operations<cmath_##name> {                                                                        \
        static constexpr auto fieldSave = &carca_archiveObjectSave_pushBack_cmath_##name;                    \
        static constexpr auto fieldLoad = &carca_archiveObjectLoad_popFront_cmath_##name;                    \
        static constexpr auto nestedSave = &carca_archiveObjectSave_byValue_cmath_##name;                    \
        static constexpr auto nestedLoad = &carca_archiveObjectLoad_byValue_cmath_##name;                    \
        static constexpr auto topSave = &carca_archiveSave_byValue_cmath_##name;                             \
        static constexpr auto topLoad = &carca_archiveLoad_byValue_cmath_##name;                             \
    };
ZELARMT_TYPES(ZELARMT_TEST_OPERATIONS)
#undef ZELARMT_TEST_OPERATIONS

// ---- lists of types ----------------------------------------------------------

template <class... T>
struct TypeList {};

template <class First, class... Rest>
struct WithoutFirst {
    using type = TypeList<Rest...>;
};
#define ZELARMT_TEST_TYPE(name, listedTag) , cmath_##name
using AllTypes = WithoutFirst<void ZELARMT_TYPES(ZELARMT_TEST_TYPE)>::type;
#undef ZELARMT_TEST_TYPE

// The non-linear transforms begin with the members of the non-linear
// transform service; every other type is a plain aggregate of doubles.
template <class T>
concept NonlinearTransform = requires(T value) {
    value.leading;
    value.unarchived;
};
template <class T>
concept LinearType = !NonlinearTransform<T>;

template <class List, class T>
struct Append;
template <class... In, class T>
struct Append<TypeList<In...>, T> {
    using type = TypeList<In..., T>;
};

// The types of a list that satisfy Keep, in their order.
template <template <class> class Keep, class List, class Kept = TypeList<>>
struct Filter {
    using type = Kept;
};
template <template <class> class Keep, class First, class... Rest, class Kept>
struct Filter<Keep, TypeList<First, Rest...>, Kept> {
    using type = typename Filter<Keep, TypeList<Rest...>,
                                 std::conditional_t<Keep<First>::value, typename Append<Kept, First>::type, Kept>>::type;
};

template <class T>
struct IsNonlinear : std::bool_constant<NonlinearTransform<T>> {};
template <class T>
struct IsLinear : std::bool_constant<LinearType<T>> {};

using LinearTypes = Filter<IsLinear, AllTypes>::type;
using NonlinearTypes = Filter<IsNonlinear, AllTypes>::type;

// The same types as another list template, e.g. ::testing::Types.
template <template <class...> class To, class List>
struct Rebind;
template <template <class...> class To, class... T>
struct Rebind<To, TypeList<T...>> {
    using type = To<T...>;
};

}  // namespace testing_operations

#endif
