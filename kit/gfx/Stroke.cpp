// kit_gfx: Stroke (being written)
