// Base64 text of binary pixel data, as JSON documents and SVG data URLs carry it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

std::string Base64(const std::vector<uint8_t>& in);

}  // namespace host
