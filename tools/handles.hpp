// Owners of the archive service's archives and objects, each released once.
#ifndef ZELARMT_TOOL_HANDLES_HPP
#define ZELARMT_TOOL_HANDLES_HPP

#include "holders.hpp"

namespace zelarmt_tool {

// An archive save, made by carca_archiveSave_create or createFile.
class ArchiveSave {
public:
    ArchiveSave() = default;
    ArchiveSave(const ArchiveSave&) = delete;
    ArchiveSave& operator=(const ArchiveSave&) = delete;
    ~ArchiveSave() { carca_archiveSave_destroy(archive); }
    carca_archiveSave* archive = nullptr;
};

// An archive load, made by carca_archiveLoad_openFile or openBuffer.
class ArchiveLoad {
public:
    ArchiveLoad() = default;
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;
    ~ArchiveLoad() { carca_archiveLoad_destroy(archive); }
    carca_archiveLoad* archive = nullptr;
};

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
