// Temporary folders of the plug-in's own: made afresh under a name no one
// else holds, so that nothing already there (a file, a folder, a planted
// link) is taken over, and entered by this user only.
#pragma once

#include <string>

// The folder temporary folders are made in: the option "TemporaryPath", or
// the system's temporary folder while the option holds its default; without
// a trailing backslash. Empty when neither can be told.
std::string TemporaryBaseFolder();

// Makes `base`\`prefix``stamp`_ followed by 16 random capitals as a private
// folder; its name (without `base`), or "" when no such folder could be made.
std::string CreateUniquePrivateFolder(const std::string& base, const std::string& prefix, const std::string& stamp);
