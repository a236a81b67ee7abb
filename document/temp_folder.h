// The private folder of this running instance for temporary files (the history):
// $XDG_CACHE_HOME/Quillmere Applications/tmp/<process id>/ (default ~/.cache/...), mode 0700. The shell
// removes folders of instances that are no longer running at start; tests point it at their own folder.
#pragma once
#include <string>

// The folder, created on first use (ending without '/'); empty when it cannot be created.
std::string InstanceTempFolder();
// Replaces the folder (it is created when missing); an empty path goes back to the default.
void SetInstanceTempFolder(std::string path);
// Creates `path` and its missing parents with mode 0700; false when it is not a folder afterwards.
bool MakePrivateFolder(const std::string& path);
// Removes the folders beside this instance's (under the same parent) whose names are the process
// ids of programs no longer running; this instance's own folder and any other name are left alone.
// Returns how many were removed. The shell calls it at start.
int CleanStaleInstanceFolders();
