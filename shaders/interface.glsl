#version 420
// SPDX-License-Identifier: GPL-3.0-or-later
// Fragment stage interface. The sampler is never set by the program, so it
// reads texture unit 0, where the caption texture stays bound.

uniform sampler2D captionTexture;
out vec4 fragColor;
