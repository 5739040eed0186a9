// Saves an angle and a planar linear transform into an archive file, loads
// them back through a new archive load and prints both: the C example, in C++.
// Usage: save_and_load_cpp [FILE]   (default: example.zar in the current folder)
#include <cstdio>
#include <exception>
#include <string>

#include "zelarmt.hpp"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "example.zar";
    const cmath_radian angle{0.7853981633974483};
    const cmath_xformLinear transform{{1.5, -2.0}, {{{0.0, -1.0}, {1.0, 0.0}}}};
    cmath_radian angleBack{};
    cmath_xformLinear transformBack{};
    try {
        zelarmt::ArchiveSave archive;  // one archive object per top-level save
        zelarmt::save(archive, angle);
        zelarmt::save(archive, transform);
        archive.writeFile(path);

        auto load = zelarmt::ArchiveLoad::openFile(path);  // objects come back in the order they were appended
        zelarmt::load(load, angleBack);
        zelarmt::load(load, transformBack);
    } catch (const zelarmt::Error& error) {
        std::fprintf(stderr, "save_and_load_cpp: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "save_and_load_cpp: %s\n", error.what());
        return 1;
    }

    std::printf("zelarmt %s, archive: %s\n", ZELARMT_VERSION_STRING, path.c_str());
    std::printf("angle      saved %.17g  loaded %.17g\n", angle.angle, angleBack.angle);
    std::printf("transform  saved vector (%g, %g) matrix [[%g, %g], [%g, %g]]\n", transform.vector.x,
                transform.vector.y, transform.matrix.element[0][0], transform.matrix.element[0][1],
                transform.matrix.element[1][0], transform.matrix.element[1][1]);
    std::printf("           loaded vector (%g, %g) matrix [[%g, %g], [%g, %g]]\n", transformBack.vector.x,
                transformBack.vector.y, transformBack.matrix.element[0][0], transformBack.matrix.element[0][1],
                transformBack.matrix.element[1][0], transformBack.matrix.element[1][1]);
    return 0;
}
