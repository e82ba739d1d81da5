#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** A stream that writes a file and keeps the system's reason when a write fails: a full disk
    gives "No space left on device". The framework's file stream gives no reason when the system
    writes only part of what it is asked to, as it does when the disk fills.
*/
class OutputFileStream  : public juce::OutputStream
{
public:
    /** Creates the file, or empties it if it exists; getStatus() tells whether that worked. */
    explicit OutputFileStream (const juce::File& file);
    ~OutputFileStream() override;

    const juce::Result& getStatus() const noexcept  { return status; }

    /** Writes what is buffered and closes the file; false, with the reason in getStatus(), if
        this or any write before it failed.
    */
    bool close();

    void flush() override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    /** Keeps the reason of the first failure; always false. */
    bool failed();

    std::FILE* file = nullptr;
    juce::Result status = juce::Result::ok();
};
