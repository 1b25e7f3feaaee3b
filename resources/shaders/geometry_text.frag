#version 330 core
// Label colour with glyph coverage; with the depth test on, the label
// vanishes where the volume's stored depth lies in front of its anchor.
//
// DepthTexture2D holds window depth (0 near .. 1 far) in its red channel
// over the whole view. The anchor's window position (0..1) is shifted by
// (1 - DepthScaleFactor) / 2 and scaled to the texture's texels.

in vec2 TexCoord;
flat in vec3 AnchorWindow;

uniform sampler2D Sampler;
uniform sampler2D DepthTexture2D;
uniform vec4 TextColor;
uniform int StateDepthTex2D;
uniform vec3 DepthScaleFactor;

out vec4 FragColor;

void main()
{
    float alpha = TextColor.a;
    if (StateDepthTex2D != 0) {
        vec2 position = AnchorWindow.xy + (vec2(1.0) - DepthScaleFactor.xy) * 0.5;
        ivec2 size = textureSize(DepthTexture2D, 0);
        ivec2 texel = clamp(ivec2(position * vec2(size)), ivec2(0), size - ivec2(1));
        float depth = texelFetch(DepthTexture2D, texel, 0).r;
        if (depth < AnchorWindow.z - 0.000001)
            alpha = 0.0;
    }
    FragColor = vec4(TextColor.rgb, texture(Sampler, TexCoord).r * alpha);
}
