#pragma once

#include "DuviFramework/Skinning/FontText.h"
#include "DuviFramework/Skinning/SkinClasses.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/Storage/StringT.h"

namespace Duvi {

/// What a user of the skin classes passes where it has nothing to give.
struct SkinDefaults {
    LFontText fontText;
    RCPtrArray<LSkinIdentifier, 1, 0> skinIdentifiers;
    RCPtrArray<LControlIdentifier, 1, 0> controlIdentifiers;
    RCPtrArray<LLookDescriptorBase, 1, 0> lookDescriptors;
    RCPtrArray<LSkinDescriptor, 1, 0> skinDescriptors;
    RCPtrArray<LControlDescriptor, 1, 0> controlDescriptors;
    WideString name;
};

/// The names of the files and folders that make up a skin.
struct SkinNames {
    struct Extension {
        WideString bare;
        WideString dotted = WideString(L'.') + bare;
    };

    struct Separator {
        WideString text;
        u32 length = text.GetLength();
    };

    Extension descriptorExtension{L"dsc"};
    Extension appSkinExtension{L"appskin"};
    Extension skinExtension{L"skn"};
    Extension visualPartExtension{L"vpt"};
    Extension nonClientListExtension{L"ncl"};
    Extension lookExtension{L"lkd"};

    WideString appSkinsFolder = L"AppSkins";
    WideString imagesFolder = L"Images";
    WideString sharedFolder = L"SharedComponents";
    WideString sharedImagesFolder = sharedFolder + L"\\" + imagesFolder;
    WideString sharedSkinsFolder = sharedFolder + L"\\Skins";
    WideString sharedPartsFolder = sharedFolder + L"\\Parts";
    WideString sharedNonClientListsFolder = sharedFolder + L"\\NonClientLists";
    WideString sharedLooksFolder = sharedFolder + L"\\Looks";
    WideString generatedCodeFolder = L"GeneratedCode";
    WideString skeletonSourcesFolder = L"SkeletonSources";

    WideString applicationDescriptorFile = WideString(L"Application") + descriptorExtension.dotted;
    Separator partSeparator{L"--"};
    Separator wordSeparator{L"_"};
    WideString applicationClassesFile = L"Application.classes";
    WideString controlRegistrationsFile = L"ControlClassRegistrations.h";
    WideString skinningModule = L"Framework.Skinning";
};

/// Both may be used by the constructors and destructors of a host's globals.
extern const SkinDefaults gSkinDefaults;
extern const SkinNames gSkinNames;

}  // namespace Duvi
