#pragma once

// Questions to the operating system that the rest of the program asks often: installed memory,
// processors, the system version and the Option (Alt) key. Facts are asked once and kept; any
// thread may ask, except IsOptionKeyDown (main thread).

#include <cstdint>

// The machine's memory in bytes, at least 256,000,000. Asked once, then kept.
double PhysicalMemoryInstalled();

// reportedBytes raised to the 256,000,000 that PhysicalMemoryInstalled never goes below.
double PhysicalMemoryFromReport(double reportedBytes);

// The processors the machine has (configured, not only online), at least 1. Asked once.
int ProcessorCount();

// The system version in the packed form where 0x1050 is 10.5.0. This system counts as a current
// one (kCurrentSystemVersion); 0 when the system cannot be asked, and then the next call asks again.
uint32_t SystemVersion();
constexpr uint32_t kCurrentSystemVersion = 0x1090;

// Replaces the question to the system, which returns 0 on failure, and forgets the kept version, so
// tests can make the question fail. nullptr restores the real question.
using SystemVersionReader = uint32_t (*)();
void SetSystemVersionReader(SystemVersionReader reader);

bool IsLeopardOrLater();
bool IsLeopard();
bool IsTigerOrEarlier();

// True when the Option (Alt) key was held at the application's latest input event; false without a
// GUI application. Main thread: the modifier state belongs to it.
bool IsOptionKeyDown();

constexpr bool IsPPC()
{
    return false;
}
