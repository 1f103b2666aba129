/*
 * Defines the folder interface's destructor and builds the root folder over a storage.
 */
#include "cf_out_folder_impl.h"

namespace kvl {

CF_OutFolder::~CF_OutFolder() = default;

std::unique_ptr<CF_OutFolder> CreateCodeFolder(CF_OutStorage& storage) { return std::make_unique<CF_OutFolderImpl>(storage); }

}  // namespace kvl
