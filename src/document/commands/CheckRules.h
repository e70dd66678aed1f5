#pragma once

// Check rules of menu items that show a document setting or a tool flag of the first view.

#include "document/CVeltraneDoc.h"

namespace veltrane {

template <bool DocSettings::*Flag>
bool settingIsOn(const CVeltraneDoc& doc) {
    return doc.settings.*Flag;
}

template <bool ViewFlags::*Flag>
bool viewFlagIsOn(const CVeltraneDoc& doc) {
    return doc.viewFlags().*Flag;
}

}  // namespace veltrane
