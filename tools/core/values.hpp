// The value types as the tool holds them, made from zelarmt::AllTypes: a
// pointer to a record's value of any type, and one value of every type to
// load into, reused record after record.
#ifndef ZELARMT_TOOL_VALUES_HPP
#define ZELARMT_TOOL_VALUES_HPP

#include <tuple>
#include <variant>

#include "zelarmt.hpp"

namespace zelarmt_tool {

namespace detail {
template <class List>
struct PerType;
template <class... T>
struct PerType<zelarmt::TypeList<T...>> {
    using Pointer = std::variant<const T*...>;
    using Values = std::tuple<zelarmt::Value<T>...>;
};
}  // namespace detail

// The value of a record, whatever its type: std::visit hands it on typed.
using RecordValue = detail::PerType<zelarmt::AllTypes>::Pointer;

// One value of every type, each released when the set goes.
class Values {
public:
    template <class T>
    T& get() {
        return std::get<zelarmt::Value<T>>(values_).get();
    }

private:
    detail::PerType<zelarmt::AllTypes>::Values values_;
};

}  // namespace zelarmt_tool

#endif
