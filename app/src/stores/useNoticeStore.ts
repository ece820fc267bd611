// Notices: short messages shown over the window's corner until dismissed, for what happens
// away from where the user is looking (a keyring prompt waiting, a password not saved).
import { create } from 'zustand';

export interface Notice {
  id: number;
  level: 'info' | 'warning';
  title: string;
  text: string;
}

interface NoticeStoreState {
  notices: Notice[];
  /** Shows a notice and returns its id. */
  show: (notice: Omit<Notice, 'id'>) => number;
  dismiss: (id: number) => void;
}

let lastId = 0;

export const useNoticeStore = create<NoticeStoreState>()((set) => ({
  notices: [],
  show: (notice) => {
    lastId += 1;
    const id = lastId;
    set((state) => ({ notices: [...state.notices, { ...notice, id }] }));
    return id;
  },
  dismiss: (id) => set((state) => ({ notices: state.notices.filter((notice) => notice.id !== id) })),
}));
