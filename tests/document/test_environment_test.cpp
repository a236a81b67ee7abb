// Every document test writes its history files into a folder of its own, removed at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "document/temp_folder.h"

namespace {

class HistoryFolderEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/quill_document_tests.XXXXXX";
        if (mkdtemp(pattern)) m_folder = pattern;
        SetInstanceTempFolder(m_folder + "/instance");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

  private:
    std::string m_folder;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new HistoryFolderEnvironment);

}  // namespace
