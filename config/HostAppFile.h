// The plug-in's one question to the host about its application folder: the
// full path of a file given relative to it (such as "XTensions\durno.ini").
#pragma once

#include <string>

// Resolves `relative` against the host application's folder through the host's
// file references; false (and `full` untouched) when any host step fails.
bool ResolveHostAppFile(const std::string& relative, std::string& full);
