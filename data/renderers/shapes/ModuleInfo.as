ModuleInfo GetInfo() {
    return ModuleInfo("Slabs, stairs, fences and panes", "shapes", "Cubiscope", "1.0", "base");
}
