"use strict";
// An archive given by name (index.html?archive=NAME) is a file on the page's
// own origin, never an address: the viewer's module says how it looks the
// name up (egaview_served_name), and the page fetches exactly that file,
// relative to the page, each part of the name URL-encoded. The module's
// in-memory file system stands for the origin: its root for the origin's
// root and the page's folder for its current directory. For each run it
// holds what the page learnt of the origin for the name: the folders the name
// passes through that are there, and the file when it was served. The
// viewer, looking the name up there as on a disk, then reports what it
// reports on a disk: "Bad file name", "Path not found", or a missing file.

// The page's folder, as the names of the folders from the origin's root (a
// part of the address that is no valid encoding as it stands).
const pageFolders = location.pathname.split("/").slice(0, -1).filter((folder) => folder !== "").map((folder) => {
  try {
    return decodeURIComponent(folder);
  } catch (error) {
    return folder;
  }
});

function memoryPath(folders) { return "/" + folders.join("/"); }

function originUrl(folders) {
  return new URL("/" + folders.map(encodeURIComponent).join("/"), location.origin).href;
}

// The places on the origin that a name the viewer looks up leads to, each as
// the names of its folders from the root: the folders the name enters, in
// order, every one of which must be there, and the file it names (null when
// it names a folder). "." stays and ".." goes up, at the root staying there,
// as in a file system.
function servedPlaces(servedName) {
  const components = servedName.split("/").filter((component) => component !== "");
  const namesFolder = servedName.endsWith("/");
  let folder = servedName.startsWith("/") ? [] : pageFolders;
  const folders = [];
  let file = null;
  components.forEach((component, index) => {
    if (component === "..") {
      folder = folder.slice(0, -1);
    } else if (component === ".") {
      // The folder it is in.
    } else if (index === components.length - 1 && !namesFolder) {
      file = [...folder, component];
    } else {
      folder = [...folder, component];
      folders.push(folder);
    }
  });
  return { folders, file };
}

// The bytes of a served file; null when it is not served as a file (a
// redirect is not followed: a file is not elsewhere).
async function fetchServedFile(file) {
  try {
    const response = await fetch(originUrl(file), { redirect: "manual" });
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
  } catch (error) {
    return null;
  }
}

// HTTP has no folder listings: a folder is taken to be there unless asking
// for it gives 404 or 410, whatever else the server answers (a listing, an
// index page, 403, a redirect); without an answer it is taken to be there.
async function folderIsServed(folder) {
  try {
    const response = await fetch(originUrl(folder) + "/", { method: "HEAD", redirect: "manual" });
    return response.status !== 404 && response.status !== 410;
  } catch (error) {
    return true;
  }
}

// What the origin holds for the name: the folders found on its way (in order,
// up to the first that is not there) and the file with its bytes, or null.
// One request when the file is served; otherwise one more for each folder
// the page does not already know to be there.
async function findServedArchive(servedName) {
  const { folders, file } = servedPlaces(servedName);
  const bytes = file === null ? null : await fetchServedFile(file);
  const known = new Set();
  const knowPrefixes = (path) => {
    for (let length = 0; length <= path.length; ++length) known.add(memoryPath(path.slice(0, length)));
  };
  knowPrefixes(pageFolders);
  if (bytes !== null) knowPrefixes(file.slice(0, -1));
  // A name that is not served as a file may be a folder's, which the viewer
  // then reports as such.
  const candidates = bytes === null && file !== null ? [...folders, file] : folders;
  const found = [];
  for (const folder of candidates) {
    if (!known.has(memoryPath(folder)) && !(await folderIsServed(folder))) break;
    found.push(folder);
  }
  return { folders: found, file: bytes === null ? null : { path: file, bytes } };
}

// The archive of a file the user gives: in the place its name leads to.
function givenArchive(servedName, bytes) {
  const { folders, file } = servedPlaces(servedName);
  return { folders, file: file === null ? null : { path: file, bytes } };
}

const originMirror = {
  // The paths made for the run, in the order made.
  made: [],

  // The page's folder becomes the current directory; the folders the module
  // makes for itself that the origin may not have go.
  start(FS) {
    this.FS = FS;
    for (const path of ["/tmp", "/home/web_user", "/home"]) FS.rmdir(path);
    this.makeFolder(pageFolders);
    this.made = [];
    FS.chdir(memoryPath(pageFolders));
  },
  // Holds what was found for the run to come, and nothing from before.
  hold(archive) {
    for (const [path, isFolder] of this.made.reverse()) {
      if (isFolder) {
        this.FS.rmdir(path);
      } else {
        this.FS.unlink(path);
      }
    }
    this.made = [];
    for (const folder of archive.folders) this.makeFolder(folder);
    if (archive.file !== null) {
      this.makeFolder(archive.file.path.slice(0, -1));
      const path = memoryPath(archive.file.path);
      this.FS.writeFile(path, archive.file.bytes);
      this.made.push([path, false]);
    }
  },
  makeFolder(folders) {
    for (let length = 1; length <= folders.length; ++length) {
      const path = memoryPath(folders.slice(0, length));
      if (!this.FS.analyzePath(path).exists) {
        this.FS.mkdir(path);
        this.made.push([path, true]);
      }
    }
  },
};
