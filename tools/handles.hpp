// Owners of the archive service's archives and objects, each released once.
#ifndef ZELARMT_TOOL_HANDLES_HPP
#define ZELARMT_TOOL_HANDLES_HPP

#include "holders.hpp"

namespace zelarmt_tool {

// An archive save (made by carca_archiveSave_create or createFile) or an
// archive load (made by carca_archiveLoad_openFile or openBuffer).
template <class Archive, void (*destroy)(Archive*)>
class OwnedArchive {
public:
    OwnedArchive() = default;
    OwnedArchive(const OwnedArchive&) = delete;
    OwnedArchive& operator=(const OwnedArchive&) = delete;
    ~OwnedArchive() { destroy(archive); }
    Archive* archive = nullptr;
};
using ArchiveSave = OwnedArchive<carca_archiveSave, carca_archiveSave_destroy>;
using ArchiveLoad = OwnedArchive<carca_archiveLoad, carca_archiveLoad_destroy>;

// An object save or an object load in storage of its own.
template <class Object, c_Int32 (*construct)(Object*), c_Int32 (*destruct)(void*)>
class OwnedObject {
public:
    OwnedObject() { require(construct(&object), "constructing an archive object"); }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    ~OwnedObject() { destruct(&object); }
    Object object{};
};
using ObjectSave =
    OwnedObject<carca_archiveObjectSave, carca_archiveObjectSave_construct, carca_archiveObjectSave_destruct>;
using ObjectLoad =
    OwnedObject<carca_archiveObjectLoad, carca_archiveObjectLoad_construct, carca_archiveObjectLoad_destruct>;

}  // namespace zelarmt_tool

#endif
