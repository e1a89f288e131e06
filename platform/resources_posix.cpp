// The program's resources, registered at start-up (see resources.h).

#include "platform/resources.h"

#include <vector>

#include "platform/window_model.h"

namespace {

std::vector<PlatformResource>& Resources() {
    static std::vector<PlatformResource> resources;  // made on first use, whatever the start-up order
    return resources;
}

constexpr WORD kDialogType = 5;  // RT_DIALOG

}  // namespace

void PlatformRegisterResource(const PlatformResource& resource) {
    for (PlatformResource& existing : Resources()) {
        if (existing.type == resource.type && existing.id == resource.id) {
            existing = resource;
            return;
        }
    }
    Resources().push_back(resource);
}

void PlatformUnregisterResource(WORD type, WORD id) {
    auto& resources = Resources();
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if (it->type == type && it->id == id) {
            resources.erase(it);
            return;
        }
    }
}

const PlatformResource* PlatformFindResource(WORD type, WORD id) {
    for (const PlatformResource& resource : Resources()) {
        if (resource.type == type && resource.id == id) return &resource;
    }
    return nullptr;
}

// There is one module, so the instance does not narrow the search.
const void* FindDialogResource(HINSTANCE /*instance*/, WORD id, std::size_t* size) {
    const PlatformResource* resource = PlatformFindResource(kDialogType, id);
    if (resource == nullptr) return nullptr;
    if (size != nullptr) *size = resource->size;
    return resource->data;
}
