// kit_gfx: Path (being written)
