// Input streams of the image library: an abstract stream shaped like stdio,
// one over a block of memory and one over a FILE opened through the path mapper.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/types.h"

// Seek origins, as stdio's.
enum : int { PICFILE_SEEK_SET = 0, PICFILE_SEEK_CUR = 1, PICFILE_SEEK_END = 2 };

class CPicFile {
 public:
  virtual ~CPicFile() = default;
  virtual BOOL Close() = 0;
  // Item counts, like fread/fwrite.
  virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
  virtual BOOL Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t Size() = 0;
  virtual BOOL Flush() = 0;
  virtual BOOL Eof() = 0;
  virtual int64_t Error() = 0;
  virtual BOOL PutC(unsigned char c) {
    return Write(&c, 1, 1) == 1;
  }
  virtual int GetC() = 0;
  virtual char* GetS(char* buffer, int n) = 0;
  virtual int Scanf(const char* format, void* output) = 0;
};

// A stdio stream; owns (and closes) the FILE it opened itself.
class CPicIOFile : public CPicFile {
 public:
  explicit CPicIOFile(FILE* fp = nullptr);
  ~CPicIOFile() override;
  // Copying would close one FILE twice; the library never copies a stream.
  CPicIOFile(const CPicIOFile&) = delete;
  CPicIOFile& operator=(const CPicIOFile&) = delete;

  // Opens a Windows-style GBK path through the path mapper.
  BOOL Open(const char* path, const char* mode);

  BOOL Close() override;
  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  BOOL Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t Size() override;
  BOOL Flush() override;
  BOOL Eof() override;
  int64_t Error() override;
  BOOL PutC(unsigned char c) override;
  int GetC() override;
  char* GetS(char* buffer, int n) override;
  int Scanf(const char* format, void* output) override;

  FILE* GetStream() const { return m_fp; }

 private:
  FILE* m_fp;
  BOOL m_bCloseFile;
};

// A block of memory. A caller's block is only read (or written within its
// size); the stream grows only a block that it allocated itself.
class CPicMemFile : public CPicFile {
 public:
  CPicMemFile(BYTE* buffer = nullptr, DWORD size = 0);
  ~CPicMemFile() override;
  CPicMemFile(const CPicMemFile&) = delete;
  CPicMemFile& operator=(const CPicMemFile&) = delete;

  BOOL Close() override;
  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  BOOL Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t Size() override;
  BOOL Flush() override;
  BOOL Eof() override;
  int64_t Error() override;
  BOOL PutC(unsigned char c) override;
  int GetC() override;
  char* GetS(char* buffer, int n) override;
  int Scanf(const char* format, void* output) override;

  // Makes room for n bytes (in steps of 64 KiB).
  BOOL Alloc(DWORD n);
  BYTE* GetBuffer() const { return m_pBuffer; }
  int64_t Capacity() const { return m_Edge; }

 private:
  BYTE* m_pBuffer;
  int32_t m_Size;
  BOOL m_bFreeOnClose;
  int32_t m_Position;
  int32_t m_Edge;  // bytes allocated
};
