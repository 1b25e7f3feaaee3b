#ifndef TOVIKSHADERSTAGES_H
#define TOVIKSHADERSTAGES_H

// The stages of every shader program the renderers link, by resource name
// (resources/shaders.qrc): one entry per program. The renderers link their
// programs from these entries and the shader test builds every entry of
// kAll, so each program is tested with the stages the program links.

struct tovikProgramStages {
    const char* vertex;
    const char* geometry; // null: none
    const char* fragment;
};

namespace tovikShaderStages {

// Text and labels (tovikTextRenderer, QTextLabel).
inline constexpr tovikProgramStages kText{":/text_vert", ":/text_geom", ":/text_frag"};
inline constexpr tovikProgramStages kLabel{":/geometry_text_vert", ":/geometry_text_geom", ":/geometry_text_frag"};
// The overlay spheres (tovikPrimitive).
inline constexpr tovikProgramStages kSphere{":/sphere_vert", nullptr, ":/sphere_frag"};

// The slice views (tovikRenderSlice): the slice of a study, of a fused
// pair, the cursor, the plane line, and the study's reformatting curve.
inline constexpr tovikProgramStages kSlice{":/simple_vert", nullptr, ":/slicing_frag"};
inline constexpr tovikProgramStages kFusedSlice{":/simple_vert", nullptr, ":/castregister2d_frag"};
inline constexpr tovikProgramStages kSliceCursor{":/cursor_vert", nullptr, ":/cursor_frag"};
inline constexpr tovikProgramStages kPlaneLine{":/line_vert", nullptr, ":/line_frag"};
inline constexpr tovikProgramStages kCurve{":/cv_vert", nullptr, ":/cv_frag"};

// The passes both 3D views draw (tovikRenderRayCast).
inline constexpr tovikProgramStages kPositionIsColor{":/position_is_color_vert", nullptr, ":/position_is_color_frag"};
inline constexpr tovikProgramStages kDrawResult{":/drawresult_vert", nullptr, ":/drawresult_frag"};
inline constexpr tovikProgramStages kMeshDepth{":/raytrace_vert", nullptr, ":/mesh_depth_frag"};
inline constexpr tovikProgramStages kMeshDepthBack{":/raytrace_vert", nullptr, ":/mesh_depth_back_frag"};
inline constexpr tovikProgramStages kCropDepth{":/raytrace_vert", nullptr, ":/raytrace_crop_depth_frag"};
inline constexpr tovikProgramStages kCropDepthBack{":/raytrace_vert", nullptr, ":/raytrace_crop_depth_back_frag"};
inline constexpr tovikProgramStages kClippingMeshDepth{":/mesh_vert", nullptr, ":/clipping_mesh_depth_frag"};

// The study 3D view (tovikRender3D).
inline constexpr tovikProgramStages kRaycast{":/raytrace_vert", nullptr, ":/raytrace_with_planar_clipping_v2_frag"};
inline constexpr tovikProgramStages kCropRaycast{":/raytrace_vert", nullptr, ":/raytrace_crop_frag"};
inline constexpr tovikProgramStages kLineCursor{":/line_cursor3D_vert", nullptr, ":/line_cursor3D_frag"};
inline constexpr tovikProgramStages kMesh{":/mesh_vert", nullptr, ":/mesh_frag"};

// The fused 3D view (tovikRenderRegistration3D).
inline constexpr tovikProgramStages kRegisterDepth{":/register_depth_vert", nullptr, ":/register_depth_frag"};
inline constexpr tovikProgramStages kFusedRaycast{":/raytrace_vert", nullptr,
                                                  ":/castregister_with_planar_clipping_frag"};
inline constexpr tovikProgramStages kFusedCropRaycast{":/raytrace_vert", nullptr, ":/raytrace_crop_reg_frag"};

// Every entry above.
inline constexpr const tovikProgramStages* kAll[] = {
    &kText,
    &kLabel,
    &kSphere,
    &kSlice,
    &kFusedSlice,
    &kSliceCursor,
    &kPlaneLine,
    &kCurve,
    &kPositionIsColor,
    &kDrawResult,
    &kMeshDepth,
    &kMeshDepthBack,
    &kCropDepth,
    &kCropDepthBack,
    &kClippingMeshDepth,
    &kRaycast,
    &kCropRaycast,
    &kLineCursor,
    &kMesh,
    &kRegisterDepth,
    &kFusedRaycast,
    &kFusedCropRaycast,
};

} // namespace tovikShaderStages

#endif
