// Bytes as every suite holds them: an archive's, a record's, a file's.
#ifndef ZELARMT_TESTS_SUPPORT_BYTES_HPP
#define ZELARMT_TESTS_SUPPORT_BYTES_HPP

#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

}  // namespace test_support

#endif
