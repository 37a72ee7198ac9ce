// SPDX-License-Identifier: MIT
// What any canvas decode must give, whatever the bytes: a picture that holds exactly the pixels it
// claims and no more than the request asked for, or a refusal that says why.
#pragma once

#include "imaging/canvas_decoders.h"

#include <gtest/gtest.h>

namespace kelmora::testing {

inline ::testing::AssertionResult soundOutcome(const imaging::Outcome<imaging::Picture>& outcome,
                                               const imaging::DecodeRequest& request) {
    if (!outcome) {
        if (outcome.reason() == nullptr || *outcome.reason() == '\0') {
            return ::testing::AssertionFailure() << "a refusal without a reason";
        }
        return ::testing::AssertionSuccess();
    }
    const imaging::Picture& picture = *outcome;
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
        return ::testing::AssertionFailure()
               << "a picture of " << picture.width << " x " << picture.height << " holding "
               << picture.pixels.size() << " pixels";
    }
    if ((request.maxWidth > 0 && picture.width > request.maxWidth) ||
        (request.maxHeight > 0 && picture.height > request.maxHeight) ||
        picture.width > picture.naturalWidth || picture.height > picture.naturalHeight) {
        return ::testing::AssertionFailure()
               << "holds " << picture.width << " x " << picture.height << " of a "
               << picture.naturalWidth << " x " << picture.naturalHeight << " picture";
    }
    return ::testing::AssertionSuccess();
}

} // namespace kelmora::testing
