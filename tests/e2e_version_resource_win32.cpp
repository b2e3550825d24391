// skyhaul.exe carries a version resource: what Windows shows as the file's
// product name, version and description.
#include <gtest/gtest.h>
#include <windows.h>
#include <winver.h>

#include <string>
#include <vector>

namespace {

// A path from the root, as a build on a POSIX system passes it, gets the drive Z:, where Wine
// shows the host's root by default: "/out/skyhaul.exe" becomes "Z:/out/skyhaul.exe". Other paths
// pass unchanged.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return path;
}

TEST(VersionResource, NamesTheProductItsVersionAndWhatItDoes) {
  const std::string binary = WindowsPath(SKYHAUL_BINARY);
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(binary.c_str(), &ignored);
  ASSERT_GT(size, 0U) << "skyhaul.exe has no version resource";
  // Has to outlive every query below: VerQueryValueA copies nothing out but hands back pointers
  // into this block.
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoA(binary.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\" asks for the fixed part of the resource, whose numbers do not depend on a
  // language.
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDU);
  const std::string version = SKYHAUL_VERSION;
  // Each 32-bit half packs two 16-bit parts. Version 1.2.3 has 1 and 2 in the high and low words
  // of the first half and 3 in the high word of the second; the fourth part is not compared.
  const std::string fixed_version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(fixed_version, version);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Field {
    const char* name;
    std::string value;
  };
  const Field fields[] = {
      {"ProductName", "Skyhaul"},
      {"ProductVersion", version},
      {"FileVersion", version},
      {"FileDescription", "Settles the tow orders of a VGA Planets game before the host runs"},
      {"OriginalFilename", "skyhaul.exe"},
  };
  // The strings sit in a table of their own, apart from the fixed numbers, so the version is
  // checked here again. The table is chosen by its language and code page key, which has to match
  // the one the resource was built with.
  for (const Field& field : fields) {
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + field.name;
    char* value = nullptr;
    UINT chars = 0;
    ASSERT_TRUE(
        ::VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars))
        << field.name;
    EXPECT_EQ(std::string(value), field.value) << field.name;
  }
}

}  // namespace
