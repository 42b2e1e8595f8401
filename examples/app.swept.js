// Generated runtime support for the app module. Each declaration statement
// ends on its own line, as the code generator writes it.
var Module = typeof Module !== 'undefined' ? Module : {};
var ENVIRONMENT_IS_WEB = typeof window === 'object';
var ENVIRONMENT_IS_NODE = typeof process === 'object';
var ENVIRONMENT_IS_SHELL = !ENVIRONMENT_IS_WEB && !ENVIRONMENT_IS_NODE;
var moduleOverrides = Object.assign({}, Module);
var arguments_ = [];
var thisProgram = './this.program';
var quit_ = function(status, toThrow) { throw toThrow; };
var scriptDirectory = '';
var readBinary;
var startTime = Date.now();
var TOTAL_STACK = 5242880;
var INITIAL_MEMORY = 16777216;
var wasmMemory;
var ABORT = false;
var EXITSTATUS;

function locateFile(path) {
  if (Module['locateFile']) {
    return Module['locateFile'](path, scriptDirectory);
  }
  return scriptDirectory + path;
}

function assert(condition, text) {
  if (!condition) {
    abort('Assertion failed: ' + text);
  }
}

function abort(what) {
  ABORT = true;
  EXITSTATUS = 1;
  what = 'abort(' + what + ')';
  throw new Error(what);
}

// UTF-8 helpers. The decoder is used; the encoder only by the
// string marshalling, which this build does not export.
var UTF8Decoder = typeof TextDecoder !== 'undefined' ? new TextDecoder('utf8') : undefined;

function UTF8ArrayToString(heap, idx, maxBytesToRead) {
  var endIdx = idx + maxBytesToRead;
  var endPtr = idx;
  while (heap[endPtr] && !(endPtr >= endIdx)) ++endPtr;
  if (endPtr - idx > 16 && heap.subarray && UTF8Decoder) {
    return UTF8Decoder.decode(heap.subarray(idx, endPtr));
  }
  var str = '';
  while (idx < endPtr) {
    var u0 = heap[idx++];
    if (!(u0 & 0x80)) { str += String.fromCharCode(u0); continue; }
    var u1 = heap[idx++] & 63;
    str += String.fromCharCode(((u0 & 31) << 6) | u1);
  }
  return str;
}

function UTF8ToString(ptr, maxBytesToRead) {
  return ptr ? UTF8ArrayToString(HEAPU8, ptr, maxBytesToRead) : '';
}

function stringToUTF8Array(str, heap, outIdx, maxBytesToWrite) {
  if (!(maxBytesToWrite > 0)) return 0;
  var startIdx = outIdx;
  var endIdx = outIdx + maxBytesToWrite - 1;
  for (var i = 0; i < str.length; ++i) {
    var u = str.charCodeAt(i);
    if (u <= 0x7F) {
      if (outIdx >= endIdx) break;
      heap[outIdx++] = u;
    } else {
      if (outIdx + 1 >= endIdx) break;
      heap[outIdx++] = 0xC0 | (u >> 6);
      heap[outIdx++] = 0x80 | (u & 63);
    }
  }
  heap[outIdx] = 0;
  return outIdx - startIdx;
}

function stringToUTF8(str, outPtr, maxBytesToWrite) {
  return stringToUTF8Array(str, HEAPU8, outPtr, maxBytesToWrite);
}

function lengthBytesUTF8(str) {
  var len = 0;
  for (var i = 0; i < str.length; ++i) {
    var u = str.charCodeAt(i);
    len += u <= 0x7F ? 1 : 2;
  }
  return len;
}

function allocateUTF8(str) {
  var size = lengthBytesUTF8(str) + 1;
  var ret = _malloc(size);
  if (ret) stringToUTF8Array(str, HEAP8, ret, size);
  return ret;
}

// Memory views.
var HEAP8, HEAPU8, HEAP16, HEAP32, HEAPF64;

function updateGlobalBufferAndViews(buf) {
  Module['HEAP8'] = HEAP8 = new Int8Array(buf);
  Module['HEAPU8'] = HEAPU8 = new Uint8Array(buf);
  Module['HEAP16'] = HEAP16 = new Int16Array(buf);
  Module['HEAP32'] = HEAP32 = new Int32Array(buf);
  Module['HEAPF64'] = HEAPF64 = new Float64Array(buf);
}

// The code generator emits a fallback first and the real definition later;
// the later one wins.

function _rt_get_now() {
  return performance.now();
}

function _clock_gettime(clk_id, tp) {
  var now = _rt_get_now();
  HEAP32[tp >> 2] = (now / 1000) | 0;
  HEAP32[(tp + 4) >> 2] = ((now % 1000) * 1000 * 1000) | 0;
  return 0;
}

// Dead since the last refactoring: nothing calls it, and it is the only
// caller of the two helpers below it.




var SYSCALLS = Object.assign({}, {
  varargs: undefined,
  get: function() {
    SYSCALLS.varargs += 4;
    return HEAP32[(SYSCALLS.varargs - 4) >> 2];
  },
  getStr: function(ptr) {
    return UTF8ToString(ptr);
  }
});

function _fd_write(fd, iov, iovcnt, pnum) {
  var num = 0;
  for (var i = 0; i < iovcnt; i++) {
    var ptr = HEAP32[iov >> 2];
    var len = HEAP32[(iov + 4) >> 2];
    iov += 8;
    for (var j = 0; j < len; j++) {
      printChar(fd, HEAPU8[ptr + j]);
    }
    num += len;
  }
  HEAP32[pnum >> 2] = num;
  return 0;
}

var printCharBuffers = [null, [], []];

function printChar(stream, curr) {
  var buffer = printCharBuffers[stream];
  if (curr === 0 || curr === 10) {
    (stream === 1 ? out : err)(UTF8ArrayToString(buffer, 0));
    buffer.length = 0;
  } else {
    buffer.push(curr);
  }
}

var out = Module['print'] || console.log.bind(console);
var err = Module['printErr'] || console.warn.bind(console);

function _proc_exit(code) {
  EXITSTATUS = code;
  quit_(code, new Error('exit(' + code + ')'));
}

// A helper that only a removed function's string mentions: 'unusedHelper'
// in a string still counts as a use, so it stays.
function unusedHelper() {
  return 'kept because its name appears in a string';
}
var helperName = 'unusedHelper';
Module['helperName'] = helperName;

var asmLibraryArg = {'clock_gettime': _clock_gettime, 'fd_write': _fd_write, 'proc_exit': _proc_exit, 'abort': abort};

function _malloc(size) {
  return Module['asm']['malloc'](size);
}

function run() {
  updateGlobalBufferAndViews(wasmMemory.buffer);
  var argv = allocateUTF8(thisProgram);
  assert(argv !== 0, 'out of memory');
  Module['callMain'](argv);
}

Module['run'] = run;
Module['locateFile'] = locateFile;
Module['asmLibraryArg'] = asmLibraryArg;
Module['moduleOverrides'] = moduleOverrides;
Module['UTF8ToString'] = UTF8ToString;
Module['stringToUTF8'] = stringToUTF8;
Module['readBinary'] = readBinary;
Module['TOTAL_STACK'] = TOTAL_STACK;
Module['INITIAL_MEMORY'] = INITIAL_MEMORY;
Module['ENVIRONMENT_IS_SHELL'] = ENVIRONMENT_IS_SHELL;
Module['arguments'] = arguments_;
