#version 330 core
// Overlay primitives: colour, optional textures, and an optional depth
// test against the ray-cast volume's front (and back) depth textures,
// which hold window depth (0 near .. 1 far) in red, one texel per window
// pixel.

uniform vec4 Color;
uniform sampler3D Texture3D;
uniform int StateTex3D;
uniform sampler2D TextureBMP;
uniform int StateTexImage;
uniform sampler2D Texture2D;
uniform int StateTex2D;
uniform sampler2D DepthTexture2D;
uniform int StateDepthTex2D;
uniform sampler2D DepthTexture2DBack;
uniform int StateDepthTex2DBack;
uniform vec3 DepthScaleFactor;

in vec2 vTexCoord;
in vec3 vNormal;
in vec3 vWindow;
in vec4 vOriginClip;

out vec4 FragColor;

void main()
{
    float z = gl_FragCoord.z;
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 colour;
    float alpha;

    if (StateDepthTex2D != 0 && StateDepthTex2DBack == 0) {
        float front = texelFetch(DepthTexture2D, pixel, 0).r;
        alpha = front < z - 0.000001 ? 0.0 : Color.a;
        FragColor = vec4(Color.rgb, alpha);
        return;
    }

    colour = vec3(1.0, 1.0, 0.0);
    alpha = Color.a;
    if (StateDepthTex2D != 0 && StateDepthTex2DBack != 0) {
        float front = texelFetch(DepthTexture2D, pixel, 0).r;
        float back = texelFetch(DepthTexture2DBack, pixel, 0).r;
        float thickness = back - front;
        if (back < z - 0.00001) {
            // Behind the volume.
            alpha = 0.1;
            colour = vec3(0.0, 0.0, 1.0);
        } else if (front < z + 0.00001) {
            // Inside the volume: fades with the depth reached.
            alpha = 1.0 / (2.0 * (10.0 * (z - front) / thickness));
            colour = vec3(0.0, 1.0, 0.0);
        } else {
            alpha = 1.0;
            colour = Color.rgb;
        }
    }

    if (StateTexImage != 0)
        colour = texture(TextureBMP, vTexCoord).rgb;
    else if (StateTex2D != 0)
        colour = texture(Texture2D, vTexCoord).rgb;
    else if (StateTex3D != 0)
        colour = vec3(1.0);
    else if (StateDepthTex2D == 0)
        colour = Color.rgb;

    FragColor = vec4(colour, alpha);
}
