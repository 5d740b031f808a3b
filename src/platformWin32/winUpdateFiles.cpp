/*
 * Writes a file that only the current user can access, lists a folder's entries, and empties (or
 * creates) a folder, using the system's wide-character file calls. Paths arrive as UTF-8 with '/'
 * and go through WinText's path conversion. listFolderEntries hands names back in UTF-8, and
 * removeTree and emptyFolder join them back onto the wide path to descend. writeOwnerOnlyFile
 * builds a protected one-entry access list from the process token's user SID, applies it when the
 * file is created and again on the open handle. Failures are logged to the console with the system
 * error code and returned as false.
 */
#include "platform/platformUpdateFiles.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "console/console.h"
#include "platformWin32/winText.h"

namespace
{
// The SID of the user this process runs as, in buffer.
PSID currentUserSid(std::vector<unsigned char>& buffer)
{
   HANDLE token = nullptr;
   if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
   DWORD size = 0;
   // The first call only reports the needed size; a size of zero becomes a one-byte buffer so
   // data() is never null, and the second call then fails and yields nullptr.
   GetTokenInformation(token, TokenUser, nullptr, 0, &size);
   buffer.resize(size ? size : 1);
   const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
   CloseHandle(token);
   // The returned SID points into buffer, so it is valid only while that buffer lives and is not
   // resized.
   return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

bool removeTree(const std::wstring& path)
{
   const DWORD attributes = GetFileAttributesW(path.c_str());
   // A path that is already gone counts as removed; any other failure to read its attributes
   // counts as a failure.
   if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
   // Read-only is cleared first because DeleteFileW and RemoveDirectoryW refuse read-only items.
   if (attributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
   if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;
   // A linked folder goes without what it leads to.
   if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
   {
      std::vector<Platform::FolderEntry> entries;
      // Names are listed through the UTF-8 path and joined back in wide form; the first entry that
      // cannot be removed stops the walk and leaves the rest in place.
      if (!Platform::listFolderEntries(WinText::fromWidePath(path.c_str()).c_str(), entries)) return false;
      for (const Platform::FolderEntry& entry : entries)
         if (!removeTree(path + L"\\" + WinText::toWide(entry.name.c_str()))) return false;
   }
   return RemoveDirectoryW(path.c_str()) != 0;
}
} // namespace

bool Platform::writeOwnerOnlyFile(const char* path, const void* data, U32 size)
{
   const std::wstring name = WinText::toWidePath(path);
   // A folder or a link at the path is refused up front, so the write never lands on a folder or
   // goes through a link.
   const DWORD existing = GetFileAttributesW(name.c_str());
   if (existing != INVALID_FILE_ATTRIBUTES &&
       (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
   {
      Con::errorf("Platform::writeOwnerOnlyFile - '%s' is not a plain file.", path);
      return false;
   }

   // One entry: the owner, full access; nothing inherited from the folder.
   std::vector<unsigned char> sidBuffer;
   const PSID user = currentUserSid(sidBuffer);
   if (!user)
   {
      Con::errorf("Platform::writeOwnerOnlyFile - cannot read the user's SID (%lu).", GetLastError());
      return false;
   }
   // Room for the header, one allow entry and the SID; because ACCESS_ALLOWED_ACE already counts
   // the SID's first DWORD in SidStart, this is four bytes more than needed.
   const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
   std::vector<unsigned char> aclBuffer(aclSize);
   PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
   SECURITY_DESCRIPTOR descriptor;
   // SE_DACL_PROTECTED keeps the folder's inheritable entries from being merged into the file's
   // list.
   if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
       !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
       !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
       !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
       !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
   {
      Con::errorf("Platform::writeOwnerOnlyFile - cannot build the access list (%lu).", GetLastError());
      return false;
   }
   SECURITY_ATTRIBUTES security = {sizeof(security), &descriptor, FALSE};
   // Share mode 0 keeps other opens out while the file is written; CREATE_ALWAYS truncates an
   // existing file; WRITE_DAC lets SetSecurityInfo replace the list; FILE_FLAG_OPEN_REPARSE_POINT
   // opens a link itself rather than its target.
   const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC, 0, &security, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
   if (file == INVALID_HANDLE_VALUE)
   {
      Con::errorf("Platform::writeOwnerOnlyFile - cannot open '%s' (%lu).", path, GetLastError());
      return false;
   }
   // An existing file keeps its old list through CreateFileW; replace it.
   bool ok =
       SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                       nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
   DWORD written = 0;
   // A zero-size write is skipped and counts as success; a short write counts as a failure.
   ok = ok && (size == 0 || (WriteFile(file, data, size, &written, nullptr) && written == size));
   // The error is taken before CloseHandle can overwrite it, so the log shows the code from the
   // failing step.
   const DWORD error = GetLastError();
   if (!CloseHandle(file)) ok = false;
   if (!ok) Con::errorf("Platform::writeOwnerOnlyFile - cannot write '%s' (%lu).", path, error);
   return ok;
}

bool Platform::listFolderEntries(const char* folder, std::vector<FolderEntry>& entries)
{
   const std::wstring pattern = WinText::toWidePath(folder) + L"\\*";
   WIN32_FIND_DATAW found;
   const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
   // ERROR_FILE_NOT_FOUND means nothing matched, which is treated as an empty listing; any other
   // error gives false.
   if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
   do
   {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      FolderEntry entry;
      entry.name = WinText::toUtf8(found.cFileName);
      // Only plain files count as regular: folders, links and devices do not.
      entry.regularFile = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY |
                                                      FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
      // Entries are appended, so anything already in the caller's vector stays in front.
      entries.push_back(entry);
   } while (FindNextFileW(search, &found));
   FindClose(search);
   return true;
}

bool Platform::emptyFolder(const char* folder)
{
   const std::wstring name = WinText::toWidePath(folder);
   const DWORD attributes = GetFileAttributesW(name.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES)
   {
      // A missing folder is created one level deep only; if its parent is also missing, this
      // fails.
      if (CreateDirectoryW(name.c_str(), nullptr)) return true;
      Con::errorf("Platform::emptyFolder - cannot make '%s' (%lu).", folder, GetLastError());
      return false;
   }
   // A link to a folder is refused, so emptying never reaches what the link leads to.
   if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
   {
      Con::errorf("Platform::emptyFolder - '%s' is not a folder.", folder);
      return false;
   }
   std::vector<FolderEntry> entries;
   bool ok = listFolderEntries(folder, entries);
   for (const FolderEntry& entry : entries)
      ok = removeTree(name + L"\\" + WinText::toWide(entry.name.c_str())) && ok;
   if (!ok) Con::errorf("Platform::emptyFolder - cannot empty '%s'.", folder);
   return ok;
}
