// A freshly started machine for toolkit tests: the console, the display kit
// and the toolkit started in the program's order, on a chosen display.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override { start(sim::Display::colour); }

    static void start(sim::Display display) {
        sim::reset();
        sim::set_display(display);
        con::start();
        display_kit::SUP_START();
        display_kit::SCN_START();
        toolkit::START();
        toolkit::KEY = toolkit::NULLKEY;  // a program that has read no key yet
    }

    // The attribute byte the console gives text colour t on background b.
    static uint8_t attr_of(int t, int b) {
        return static_cast<uint8_t>((t & 0x0F) | ((t & ~0x0F) != 0 ? 0x80 : 0) | ((b & 7) << 4));
    }

    static std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }
};
