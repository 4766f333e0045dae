#version 420
// Fragment stage interface. The sampler is never set by the program, so it
// reads texture unit 0, where the caption texture stays bound.

uniform sampler2D captionTexture;
out vec4 fragColor;
