// The connection to a game executable: open for update, load every block, write them back, close.
#include "connection.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace glyphary {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

int DescriptorOf(std::FILE* file) {
#ifdef _WIN32
    return _fileno(file);
#else
    return fileno(file);
#endif
}

// Whether the file behind the stream can still be reached by a name: bytes written into a file that
// was deleted while open land nowhere the user can find them.
int CheckFileStillLinked(std::FILE* file) {
#ifdef _WIN32
    struct _stat status;
    if (_fstat(DescriptorOf(file), &status) != 0) {
        return errno;
    }
#else
    struct stat status;
    if (fstat(DescriptorOf(file), &status) != 0) {
        return errno;
    }
#endif
    return status.st_nlink == 0 ? ENOENT : 0;
}

int SyncToDisk(std::FILE* file) {
#ifdef _WIN32
    return _commit(DescriptorOf(file)) == 0 ? 0 : errno;
#else
    return fsync(DescriptorOf(file)) == 0 ? 0 : errno;
#endif
}

// A read-only stream on a duplicate of `file`'s descriptor, or nullptr when none can be made.
std::FILE* ReadStreamOnSameFile(std::FILE* file) {
#ifdef _WIN32
    const int descriptor = _dup(DescriptorOf(file));
    std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
#else
    const int descriptor = dup(DescriptorOf(file));
    std::FILE* stream = descriptor < 0 ? nullptr : fdopen(descriptor, "rb");
#endif
    if (descriptor >= 0 && stream == nullptr) {
#ifdef _WIN32
        _close(descriptor);
#else
        close(descriptor);
#endif
    }
    return stream;
}

// A second stream, buffered, on the same open file, for loading the blocks. The connection's own
// stream is unbuffered so that a failed write shows at the record that hit it; reading through it
// would cost a seek and a read call per block. Through a buffer as large as the stretch of the file
// that holds the blocks, loading takes a few calls. Both streams share one open file, so they read
// the same bytes; where the second cannot be made, loading reads through the connection's stream.
class LoadStream {
public:
    explicit LoadStream(std::FILE* connectionStream)
        : Fallback(connectionStream), Own(ReadStreamOnSameFile(connectionStream)) {
        if (Own != nullptr) {
            // NOLINTNEXTLINE(modernize-avoid-c-arrays): the buffer handed to setvbuf.
            Buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
            std::setvbuf(Own, Buffer.get(), _IOFBF, BufferSize);
        }
    }
    LoadStream(const LoadStream&) = delete;
    LoadStream& operator=(const LoadStream&) = delete;
    ~LoadStream() {
        if (Own != nullptr) {
            std::fclose(Own);  // before the buffer it reads into is freed
        }
    }

    std::FILE* Get() const { return Own != nullptr ? Own : Fallback; }

private:
    // A power of two, as the C library aligns its reads to the buffer's size; the blocks of either
    // edition lie within some 59 KB.
    static constexpr std::size_t BufferSize = std::size_t{1} << 16;
    std::FILE* Fallback;
    std::FILE* Own;
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): the buffer handed to setvbuf.
    std::unique_ptr<char[]> Buffer;
};

// "Запись №" in code page 1251.
constexpr std::string_view RecordWord = "\xC7\xE0\xEF\xE8\xF1\xFC \xB9";
constexpr std::size_t LabelTextLimit = 20;

}  // namespace

GameEdition EditionOfFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view AcdName = "acd.exe";
    if (name.size() != AcdName.size()) {
        return GameEdition::EditionA;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(name[i]) != AcdName[i]) {
            return GameEdition::EditionA;
        }
    }
    return GameEdition::EditionAcd;
}

GameConnection::~GameConnection() {
    if (GameFile != nullptr) {
        std::fclose(GameFile);
    }
}

ConnectResult GameConnection::ConnectGameFile(const std::string& path) {
    ConnectResult result;
    if (GameFile != nullptr) {
        result.Error = SystemReason(EBUSY);
        return result;
    }
    result.Edition = EditionOfFileName(path);

    std::FILE* file = std::fopen(path.c_str(), "rb+");
    if (file == nullptr) {
        result.Error = SystemReason(errno);
        return result;
    }
    // Unbuffered, so that a failed write shows at the fwrite of the record that hit it.
    std::setvbuf(file, nullptr, _IONBF, 0);

    std::array<TextBlock, BlockRowCount> loaded;
    {
        const LoadStream loader(file);
        std::FILE* const source = loader.Get();
        for (std::size_t row = 0; row < BlockRowCount; ++row) {
            const std::uint32_t offset = BlockOffset(row, result.Edition);
            if (std::fseek(source, static_cast<long>(offset), SEEK_SET) != 0) {
                result.Error = SystemReason(errno);
                std::fclose(file);
                return result;  // `loaded` and `loader` free what they hold
            }
            TextBlock block = NewTextBlock(BlockTable[row].Size, offset);
            if (std::fread(block.Data.get(), block.Size, 1, source) != 1) {
                // A part read before the end of the file stays; the rest of the block stays zero.
                if (std::ferror(source) != 0) {
                    if (result.ReadError.empty()) {
                        result.ReadError = SystemReason(errno);
                    }
                } else {
                    ++result.ShortRecords;
                }
                std::clearerr(source);
            }
            loaded[row] = std::move(block);
        }
    }

    BlocksStore = std::move(loaded);
    GameFile = file;
    FilePath = path;
    LoadedCount = static_cast<int>(BlockRowCount);
    CurrentEdition = result.Edition;
    result.Ok = true;
    return result;
}

SaveResult GameConnection::SaveAllBlocks(bool syncToDisk) {
    SaveResult result;
    if (GameFile == nullptr) {
        result.Error = SystemReason(EBADF);
        return result;
    }
    if (const int error = CheckFileStillLinked(GameFile); error != 0) {
        result.Error = SystemReason(error);
        return result;
    }
    for (int i = 0; i < LoadedCount; ++i) {
        const TextBlock& block = BlocksStore[static_cast<std::size_t>(i)];
        if (block.Size == 0) {
            continue;
        }
        if (std::fseek(GameFile, static_cast<long>(block.FileOffset), SEEK_SET) != 0 ||
            std::fwrite(block.Data.get(), block.Size, 1, GameFile) != 1) {
            result.Error = SystemReason(errno);
            result.FailedRecord = i;
            std::clearerr(GameFile);  // so that the next save can try again
            return result;
        }
    }
    if (std::fflush(GameFile) != 0) {
        result.Error = SystemReason(errno);
        std::clearerr(GameFile);
        return result;
    }
    if (syncToDisk) {
        if (const int error = SyncToDisk(GameFile); error != 0) {
            result.Error = SystemReason(error);
            return result;
        }
    }
    result.Ok = true;
    return result;
}

CloseResult GameConnection::DisconnectGameFile() {
    CloseResult result;
    if (GameFile == nullptr) {
        return result;
    }
    if (std::fclose(GameFile) != 0) {
        result.Ok = false;
        result.Error = SystemReason(errno);
    }
    GameFile = nullptr;
    FilePath.clear();
    for (TextBlock& block : BlocksStore) {
        block = TextBlock{};
    }
    LoadedCount = 0;
    return result;
}

std::string GameConnection::BlockLabel(std::size_t record) const {
    if (record >= static_cast<std::size_t>(LoadedCount)) {
        return {};
    }
    const TextBlock& block = BlocksStore[record];
    std::size_t length = 0;
    if (block.Data) {
        const void* zero = std::memchr(block.Data.get(), 0, block.Size);
        length = zero == nullptr
                     ? block.Size
                     : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - block.Data.get());
    }
    const bool cut = length > LabelTextLimit;
    const char* text = reinterpret_cast<const char*>(block.Data.get());

    std::string label;
    label.reserve(RecordWord.size() + 3 + 2 + LabelTextLimit + 4);
    label += RecordWord;
    label += std::to_string(record);
    label += " [";
    if (length > 0) {
        label.append(text, cut ? LabelTextLimit : length);
    }
    label += cut ? "...]" : "]";
    return label;
}

}  // namespace glyphary
